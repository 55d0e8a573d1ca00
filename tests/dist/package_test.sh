#!/usr/bin/env bash
# Makes the Debian package of the build, unpacks it into a scratch root as dpkg would put it
# in place, and runs the programs from there: the package's lhpack and mkcat pack the sample
# title, the package's tinstall installs it unattended from the CD-ROM.
set -euo pipefail
build=$1
source=$2
work=$3
rm -rf "$work"
mkdir -p "$work"

fail() {
  echo "package: $*" >&2
  exit 1
}

(cd "$work" && cpack -G DEB --config "$build/CPackConfig.cmake" -B "$work/out" >cpack.log 2>&1) ||
  { cat "$work/cpack.log"; fail "cpack failed"; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb --info "$deb" >"$work/info"
depends=$(dpkg-deb --field "$deb" Depends)
for wanted in libc6 libstdc++6 libfontconfig1 fontconfig; do
  grep -q "$wanted" <<<"$depends" || fail "Depends lacks $wanted: $depends"
done
if ldd "$build/setup/app/tinstall" | grep -q Qt6Widgets; then
  grep -q libqt6widgets6 <<<"$depends" || fail "Depends lacks Qt 6 Widgets: $depends"
fi

root=$work/root
dpkg-deb -x "$deb" "$root"
for file in bin/lhpack bin/tinstall bin/mkcat share/man/man1/lhpack.1.gz share/man/man1/tinstall.1.gz \
            share/man/man1/mkcat.1.gz share/applications/tinstall.desktop \
            share/icons/hicolor/scalable/apps/tinstall.svg share/bash-completion/completions/lhpack \
            share/bash-completion/completions/mkcat share/bash-completion/completions/tinstall \
            share/doc/tinstall/user-guide.md \
            share/doc/tinstall/README.md; do
  [[ -e $root/usr/$file ]] || fail "the package has no /usr/$file"
done
[[ -z $(find "$root" -name '*.so*' -o -name '*.a') ]] || fail "the package carries libraries"

bin=$root/usr/bin
"$bin/tinstall" --version | grep -q '^tinstall 1\.' || fail "tinstall --version"
"$bin/tinstall" --help | grep -q 'Exit status' || fail "tinstall --help"

# make-distribution.sh finds the tools where a build puts them.
mkdir -p "$work/tools/archiver" "$work/tools/tools/mkcat"
ln -s "$bin/lhpack" "$work/tools/archiver/lhpack"
ln -s "$bin/mkcat" "$work/tools/tools/mkcat/mkcat"
bash "$source/sample/make-distribution.sh" "$work/tools" "$work/almanac" 200 >/dev/null

mkdir -p "$work/c"
printf '[Drive C]\nPath=%s\nKind=fixed\n[Shell]\nLauncher=\nMenu=none\n' "$work/c" >"$work/tinstall.ini"
printf '[MessageBox]\nWould you like to run=No\n' >"$work/answers.ini"
set +e
env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM HOME="$work/home" \
  XDG_STATE_HOME="$work/state" "$bin/tinstall" --config "$work/tinstall.ini" --unattended \
  --answers "$work/answers.ini" "$work/almanac/cdrom" >"$work/stdout" 2>"$work/stderr"
code=$?
set -e
[[ $code == 0 ]] || { cat "$work/stderr" "$work/state/tinstall/"*.log; fail "tinstall exited $code"; }
# The drive is case-blind: names on the host keep the case the program gave them. STEXT.DAT
# goes once its notices are shown.
while read -r file; do
  [[ -n $(find "$work/c" -ipath "$work/c/MERIDIAN/$file") ]] || fail "not installed: $file"
done < <(grep -v "^STEXT.DAT$" "$work/almanac/cdrom.manifest")
echo "package: $(basename "$deb"), $(du -k "$deb" | cut -f1) KiB; Depends: $depends"
