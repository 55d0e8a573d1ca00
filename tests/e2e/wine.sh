#!/usr/bin/env bash
# The sample title installed by the built tinstall into a Wine prefix and run there by
# Debian's Wine, the viewer a real Windows program (sample/viewer):
#   wine.sh prefix BASE                    makes the prefix every case starts from, once
#   wine.sh CASE TINSTALL DIST BASE        one case on a copy of it
# A case exits 77 (CTest's skip) with "skipped: wine not installed" where Wine is absent.
set -euo pipefail
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="  # no Mono or Gecko prompts
if ! command -v wine > /dev/null || ! command -v wineboot > /dev/null; then
  echo "skipped: wine not installed"
  exit 77
fi

if [[ $1 == prefix ]]; then
  base=$2
  rm -rf "$base"
  WINEPREFIX=$base wineboot -i > /dev/null 2>&1
  WINEPREFIX=$base wineserver -w
  [[ -f $base/system.reg ]] || { echo "wineboot made no prefix in $base" >&2; exit 1; }
  exit 0
fi

case=$1 tinstall=$2 dist=$3 base=$4
[[ -f $base/system.reg ]] || { echo "run e2e.wine.prefix first" >&2; exit 1; }
if ! grep -qa 'PE' <(head -c 512 "$dist/files/VIEWER.EXE"); then
  echo "skipped: the sample viewer is not the Windows program (no mingw-w64)"
  exit 77
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/tinstall-wine-$case.XXXXXX")
pfx=$work/prefix
cleanup() {
  WINEPREFIX=$pfx wineserver -k 2> /dev/null || true
  if ((failed)); then echo "kept in $work" >&2; else rm -rf "$work"; fi
}
failed=1
trap cleanup EXIT

# A copy of the prefix: Wine's own libraries linked, everything Wine may write copied.
mkdir -p "$pfx/drive_c/windows"
(cd "$base" && find . -mindepth 1 -maxdepth 1 ! -name drive_c -exec cp -a {} "$pfx/" \;)
(cd "$base/drive_c" && find . -mindepth 1 -maxdepth 1 ! -name windows -exec cp -a {} "$pfx/drive_c/" \;)
for entry in "$base/drive_c/windows"/*; do
  case ${entry##*/} in
    system32 | syswow64 | winsxs) cp -al "$entry" "$pfx/drive_c/windows/" ;;
    *) cp -a "$entry" "$pfx/drive_c/windows/" ;;
  esac
done
# The prefix's files and links, and its drives in the registry. The rest of the registry is
# Wine's own business: every start of Wine rewrites parts of it (device dates, timestamps).
snapshot() {
  (cd "$pfx" && find . \( -type l -printf '%p -> %l\n' \) -o \( -type f -printf '%p %s\n' \) |
     grep -v -e '^\./[a-z]*\.reg ' -e '^\./\.update-timestamp ' | sort)
  awk 'tolower($0) ~ /^\[software\\\\wine\\\\drives\]/ { on = 1; next }
       /^\[/ { on = 0 } on && !/^#time=/ && NF' "$pfx/system.reg"
}
before=$(snapshot)

# The user's environment: no prefix named in it, nothing of the test's machine.
home=$work/home
mkdir -p "$home"
run_env=(env -u WINEPREFIX -u DISPLAY -u WAYLAND_DISPLAY -u TINSTALL_CONFIG HOME="$home"
         XDG_DATA_HOME="$home/.local/share" XDG_CONFIG_HOME="$home/.config"
         XDG_STATE_HOME="$home/.local/state" PATH="$PATH")
fail() { echo "FAIL ($case): $*" >&2; exit 1; }
expect_in() {  # text, what
  grep -qF -- "$2" <<< "$1" || fail "expected \"$2\" in: $1"
}

case $case in
  ne_program)
    # The viewer replaced by a 16-bit program (an NE header): Wine without its 32-bit part
    # cannot start it. The final start says so with Wine's reason; --run tells it apart.
    lhpack=$(cd "$(dirname "$tinstall")/../../archiver" && pwd)/lhpack
    cp -a "$dist/cdrom" "$work/cdrom"
    chmod -R u+w "$work/cdrom"
    mkdir "$work/pack"
    cp "$(dirname "$0")/../../fuzz/host/corpus/program_icon/ne-one-icon" "$work/pack/VIEWER.EXE"
    cp "$dist/files/MERIDIAN.HLP" "$work/pack/"
    touch -d "1995-06-01 10:30:00" "$work/pack"/*
    rm "$work/cdrom/VIEWER.Z"
    (cd "$work/pack" && "$lhpack" a "$work/cdrom/VIEWER.Z" VIEWER.EXE MERIDIAN.HLP > /dev/null)
    touch -d "1995-06-01 10:30:00" "$work/cdrom/VIEWER.Z"
    "${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --unattended --transcript "$work/ne.txt" \
      "$work/cdrom" > /dev/null 2> "$work/ne.err" || fail "the installation ended with $?"
    expect_in "$(cat "$work/ne.txt")" "WinExec result: ended at once with exit status"
    expect_in "$(cat "$work/ne.txt")" "Unable to launch c:\meridian\VIEWER.EXE."
    expect_in "$(cat "$work/ne.err")" "c:\meridian\VIEWER.EXE could not be started: ended at once"
    status=0
    said=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --run "Meridian Almanac" 2>&1) ||
      status=$?
    if [[ ! -e /usr/lib/i386-linux-gnu/wine/i386-windows/krnl386.exe16 ]]; then
      ((status == 127)) || fail "--run of a 16-bit program ended with $status: $said"
      expect_in "$said" "VIEWER.EXE is a 16-bit Windows program, and the installed Wine has no 16-bit support"
    fi
    failed=0
    echo "passed: $case"
    exit 0
    ;;
  cdrom) media=$dist/cdrom database='D:\ALMANAC' ;;
  cdrom_image) media=$dist/images/TITLE.ISO database='D:\ALMANAC' ;;
  floppy_images) media=$dist/images/DISK1.IMG database='c:\meridian\ALMANAC' ;;
  # A zipped CD-ROM folder: unpacked for the run only, so the prefix keeps a copy of it.
  cdrom_zip) media=$work/TITLE.ZIP database='D:\ALMANAC'
             (cd "$dist" && zip -qrX "$media" cdrom) ;;
  # A mixed-mode BIN/CUE, and the same zipped: the data track is read through a copy.
  cdrom_cue) media=$dist/kinds/mixed/TITLE.CUE database='D:\ALMANAC' ;;
  cdrom_cue_zip) media=$dist/kinds/zip/CUE.ZIP database='D:\ALMANAC' ;;
  *) fail "no such case" ;;
esac

# One more file, named beyond ASCII: in SETUP.INI in the ANSI code page (0xDC, U with
# diaeresis in 1252), on the CD-ROM folder in UTF-8 as a Linux host names it, in the FAT
# image in the OEM code page (0x9A in 437, as mtools writes it).
add_file() {  # SETUP.INI: the file as the next pair of [FILES], after its last target
  local n
  n=$(($(grep -c '^file[0-9]*=' "$1") + 1))
  awk -v pair="$(printf 'file%d=L\xDCSE.TXT\r\ntarget%d=$EXE$\r' "$n" "$n")" \
    'NR == FNR { if ($0 ~ /^target[0-9]*=/) last = FNR; next }
     { print } FNR == last { print pair }' "$1" "$1" > "$1.new"
  mv "$1.new" "$1"
}
if [[ $case == cdrom ]]; then
  cp -a "$dist/cdrom" "$work/cdrom"
  media=$work/cdrom
  chmod u+w "$media/SETUP.INI"
  printf 'Meridian Almanac: a name beyond ASCII.\r\n' > "$media/L"$'\xc3\x9c'"SE.TXT"
  add_file "$media/SETUP.INI"
elif [[ $case == floppy_images ]]; then
  mkdir -p "$work/images"
  cp "$dist/images"/DISK?.IMG "$work/images/"
  media=$work/images/DISK1.IMG
  mcopy -n -i "$media" ::/SETUP.INI "$work/SETUP.INI"
  add_file "$work/SETUP.INI"
  printf 'Meridian Almanac: a name beyond ASCII.\r\n' > "$work/L"$'\xc3\x9c'"SE.TXT"
  mcopy -o -i "$media" "$work/SETUP.INI" ::/SETUP.INI
  mcopy -i "$media" "$work/L"$'\xc3\x9c'"SE.TXT" ::/
fi

if [[ $case == cdrom ]]; then
  # A Wine program that has just ended leaves its server for a moment, the registry in its
  # memory: the drive's kind is written once it has gone, or Wine would write its copy back.
  "${run_env[@]}" WINEPREFIX="$pfx" wine cmd /c exit > /dev/null 2>&1
fi
# The plan first: the prefix as it was, and the CD-ROM's drive named as the installation then
# gives it.
home_before=$(find "$home" -printf '%p %s %T@\n' | sort)
plan=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --plan "$media" 2> "$work/plan.err") ||
  fail "tinstall --plan ended with $?: $(cat "$work/plan.err")"
[[ $(snapshot) == "$before" ]] || fail "the plan changed the prefix"
[[ $(find "$home" -printf '%p %s %T@\n' | sort) == "$home_before" ]] ||
  fail "the plan wrote into $home"

out=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --unattended \
        --transcript "$work/install.txt" "$media" 2> "$work/install.err") ||
  fail "tinstall ended with $?: $(cat "$work/install.err")"
expect_in "$out" "Meridian Almanac installed in c:\\meridian"

# The viewer, started in the prefix as Wine starts a program, finds its database.
viewer=$("${run_env[@]}" WINEPREFIX="$pfx" wine 'C:\meridian\VIEWER.EXE' 2>&1) ||
  fail "the viewer ended with $?: $viewer"
expect_in "$viewer" "STARTUP.CFG names $database"
expect_in "$viewer" "(3000 entries)"

# The name beyond ASCII is UTF-8 on the host, so Wine opens it by its name.
if [[ $case == cdrom || $case == floppy_images ]]; then
  [[ -f $pfx/drive_c/meridian/L$'\xc3\x9c'SE.TXT ]] ||
    fail "no UTF-8 LÜSE.TXT in c:\\meridian: $(ls "$pfx/drive_c/meridian")"
  typed=$("${run_env[@]}" WINEPREFIX="$pfx" wine cmd /c type 'c:\meridian\L'$'\xc3\x9c''SE.TXT' 2>&1)
  expect_in "$typed" "a name beyond ASCII"
fi

# tinstall --run starts the title's first item in its prefix and answers with its status.
viewer=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --run "Meridian Almanac" 2>&1) ||
  fail "tinstall --run ended with $?: $viewer"
expect_in "$viewer" "STARTUP.CFG names $database"
expect_in "$viewer" "(3000 entries)"

# The menu entry, started as a desktop starts it: its Exec= line, no WINEPREFIX around.
apps=$home/.local/share/applications
entries=("$apps"/tinstall-meridian_*-meridian-almanac.desktop)
[[ -f ${entries[0]} ]] || fail "no menu entry for the viewer in $apps: $(ls "$apps" 2>&1)"
if command -v desktop-file-validate > /dev/null; then
  for entry in "$apps"/tinstall-*.desktop; do
    problems=$(desktop-file-validate "$entry" 2>&1) || fail "$entry: $problems"
  done
fi
exec_line=$(sed -n 's/^Exec=//p' "${entries[0]}")
expect_in "$exec_line" "--wine-prefix $pfx --run \"Meridian Reference\" \"Meridian Almanac\""
# The viewer's own icon, taken from its resources.
icon=$(sed -n 's/^Icon=//p' "${entries[0]}")
[[ $icon == */tinstall/icons/*.ico && -s $icon ]] || fail "the entry's icon is not the program's: $icon"
viewer=$(cd "$home" && eval "${run_env[*]} $exec_line" 2>&1) ||
  fail "the menu entry's command ended with $?: $viewer"
expect_in "$viewer" "STARTUP.CFG names $database"
expect_in "$viewer" "(3000 entries)"

# The CD-ROM is a drive of the prefix, of its kind, and the summary says where it is.
if [[ $database == D:* ]]; then
  expect_in "$out" "under Wine the title finds drive D: at"
  link=$(awk -F'\t' '$1 == "WINEDRIVE" { print $4 }' "$pfx/drive_c/windows/TINSTALL/MERIDIAN.LOG")
  [[ -n $link ]] || fail "the record has no WINEDRIVE entry"
  expect_in "$(sed -n '/^Wine prefix drives/,/^$/p' <<< "$plan")" "D:  $link"
  WINEPREFIX=$pfx wineserver -w  # what Wine wrote back when it ended
  grep -q '^"d:"="cdrom"' "$pfx/system.reg" || fail "system.reg has no cdrom drive d:"
fi
if [[ $case == cdrom_image || $case == cdrom_cue* ]]; then
  label=$("${run_env[@]}" WINEPREFIX="$pfx" wine cmd /c vol d: 2>&1 | tr -d '\r')
  expect_in "$label" "Volume in drive d is MERIDIAN"
fi

if [[ $case == cdrom ]]; then
  # No Wine to start it with: said in one line, status 127.
  printf '[Shell]\nLauncher=\n' > "$work/nowine.ini"
  status=0
  said=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --config "$work/nowine.ini" \
           --run "Meridian Almanac" 2>&1) || status=$?
  ((status == 127)) || fail "--run without Wine ended with $status: $said"
  expect_in "$said" "tinstall: cannot run Meridian Almanac: Wine is not installed"
fi
if [[ $case == cdrom_image ]]; then
  # The medium moved away: --run names where it should be.
  mv "$pfx/tinstall-media/d" "$work/moved"
  status=0
  said=$("${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --run "Meridian Almanac" 2>&1) ||
    status=$?
  ((status == 127)) || fail "--run without the medium ended with $status: $said"
  expect_in "$said" "its medium, drive D: at $pfx/tinstall-media/d, is missing"
  mv "$work/moved" "$pfx/tinstall-media/d"
fi
if [[ $case == floppy_images ]]; then
  # A launcher that fails at once: the final start is reported, the run's status stays 0.
  printf '[Shell]\nLauncher=sh -c "echo wine: could not load kernel32.dll >&2; exit 1"\n' \
    > "$work/broken.ini"
  "${run_env[@]}" "$tinstall" --wine-prefix "$pfx" --config "$work/broken.ini" --unattended \
    --transcript "$work/again.txt" "$media" > /dev/null 2> "$work/again.err" ||
    fail "the second installation ended with $?: $(cat "$work/again.err")"
  expect_in "$(cat "$work/again.err")" \
    "c:\meridian\VIEWER.EXE could not be started: ended at once with exit status 1: wine: could not load kernel32.dll"
  expect_in "$(cat "$work/again.txt")" "WinExec result: ended at once with exit status 1"
  expect_in "$(cat "$work/again.txt")" "Unable to launch c:\meridian\VIEWER.EXE"
fi

# The user's one list finds the title without being told the prefix, and looking makes
# nothing: no default drive C:, no log.
before_list=$(find "$home" | sort)
listed=$("${run_env[@]}" "$tinstall" --list 2>&1) || fail "--list ended with $?: $listed"
expect_in "$listed" "Meridian Almanac"$'\t'"c:\\meridian"$'\t'"in the Wine prefix $pfx"
[[ $(find "$home" | sort) == "$before_list" ]] || fail "--list created files in $home"

# --uninstall, told no prefix either, leaves the prefix as it was: files and links, Wine's
# registry timestamps aside.
WINEPREFIX=$pfx wineserver -w
"${run_env[@]}" "$tinstall" --unattended --uninstall "Meridian Almanac" \
  > "$work/uninstall.out" 2>&1 || fail "--uninstall ended with $?: $(cat "$work/uninstall.out")"
expect_in "$(cat "$work/uninstall.out")" "is installed in the Wine prefix $pfx; it is removed there"
after=$(snapshot)
left=$(find "$home" -name 'tinstall-*' \( -name '*.desktop' -o -name '*.menu' -o -name '*.directory' \
                                            -o -name '*.ico' \))
[[ -z $left ]] || fail "--uninstall left menu files: $left"
[[ $before == "$after" ]] ||
  fail "the prefix differs after --uninstall: $(diff <(echo "$before") <(echo "$after") | head -20)"

failed=0
echo "passed: $case"
