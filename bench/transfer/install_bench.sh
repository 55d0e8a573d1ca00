#!/usr/bin/env bash
# Installs a title of about 200 MB (plain files, archives and a two-piece archive) from a
# CD-ROM folder with the transfer stage, and does the same work with cp, cat and lhpack x.
# Prints both times (best of three runs each, warm cache) and their ratio.
#
#   bash bench/transfer/install_bench.sh [BUILD-DIR] [WORK-DIR]
#
# BUILD-DIR holds archiver/lhpack and bench/transfer/bench_install_title (default: build).
# The title is generated into WORK-DIR (default: a fresh folder under /tmp), which is removed
# at the end. The data are the files of the shared benchmark corpus (LHPACK_CORPUS, else
# ../shared/corpus beside the source tree) when it is there,
# generated text otherwise (FILE_BYTES bytes each, default 5000000).
set -euo pipefail
cd "$(dirname "$0")/../.."
build=$(realpath "${1:-build}")
work=${2:-$(mktemp -d /tmp/install-bench.XXXXXX)}
lhpack=$build/archiver/lhpack
install=$build/bench/transfer/bench_install_title
runs=${RUNS:-3}
for tool in "$lhpack" "$install"; do
  [[ -x $tool ]] || { echo "missing $tool (build with -DTINSTALL_BENCH=ON)" >&2; exit 2; }
done
trap 'rm -rf "$work"' EXIT

corpus=${LHPACK_CORPUS:-$(realpath -m ../shared/corpus)}
[[ -d $corpus ]] || echo "no corpus at $corpus (set LHPACK_CORPUS): generated text instead" >&2
src=$work/src
mkdir -p "$src"
# Nine source files under 8.3 names, and the names of their second copies.
names=(DICKENS.TXT MR.DAT OOFFICE.DLL XML.TAR HEADERS.TAR CRYPTO.SO PERL.DEB APACHE.LOG DIAMONDS.CSV)
names2=(DICKENS2.TXT MR2.DAT OOFFICE2.DLL XML2.TAR HEADERS2.TAR CRYPTO2.SO PERL2.DEB APACHE2.LOG
        DIAMOND2.CSV)
files=(silesia-dickens silesia-mr silesia-ooffice silesia-xml libstdcxx12-headers.tar
       libcrypto.so.3 perl-modules-5.36_all.deb apache_logs.log diamonds.csv)
for i in "${!names[@]}"; do
  if [[ -r $corpus/${files[$i]} ]]; then
    cp "$corpus/${files[$i]}" "$src/${names[$i]}"
  else
    awk -v s="$i" -v n="${FILE_BYTES:-5000000}" 'BEGIN {
      for (k = 1; total < n; k++) {
        line = (k * (s + 3) % 7919) " reference title line " k; print line; total += length(line) + 1
      } }' > "$src/${names[$i]}"
    truncate -s "${FILE_BYTES:-5000000}" "$src/${names[$i]}"
  fi
done

# The CD-ROM: plain files in two groups, DATA1.Z, and DATA2.Z in two pieces.
cd_dir=$work/cd
mkdir -p "$cd_dir"
for i in "${!names[@]}"; do
  cp "$src/${names[$i]}" "$cd_dir/${names[$i]}"
  cp "$src/${names[$i]}" "$cd_dir/${names2[$i]}"
done
echo "packing the archives..."
(cd "$src" && "$lhpack" a "$cd_dir/DATA1.Z" "${names[@]}" > /dev/null)
(cd "$src" && "$lhpack" a "$work/DATA2.Z" "${names[@]}" > /dev/null)
size2=$(stat -c %s "$work/DATA2.Z")
head -c $((size2 / 2)) "$work/DATA2.Z" > "$cd_dir/DATA2.PT1"
tail -c +$((size2 / 2 + 1)) "$work/DATA2.Z" > "$cd_dir/DATA2.PT2"
rm "$work/DATA2.Z"
: > "$cd_dir/EXE.DAT"
: > "$cd_dir/TITLE.DAT"

plain=$((2 * $(du -cb "$src"/* | tail -1 | cut -f1)))
unpacked=$(du -cb "$src"/* | tail -1 | cut -f1)
archives=$(du -cb "$cd_dir"/*.Z "$cd_dir"/*.PT? | tail -1 | cut -f1)
# Bytes the progress window counts: copies, the archive's temporary copy, both expansions,
# the pieces' copies and their join.
total=$((plain + archives + 2 * unpacked + archives))
{
  printf '[SETUP]\r\nApplication Name=Bench Title\r\nmedia=CDROM\r\nDisk Space=%d\r\n' "$total"
  printf '[DIRECTORIES]\r\nDATABASE #1=DB\r\n[FILES]\r\n'
  k=1
  for i in "${!names[@]}"; do
    printf 'file%d=%s\r\ntarget%d=$EXE$\r\n' $k "${names[$i]}" $k; k=$((k + 1))
    printf 'file%d=%s\r\ntarget%d=COPY\r\n' $k "${names2[$i]}" $k; k=$((k + 1))
  done
  printf 'file%d=DATA1.Z\r\ntarget%d=$DATABASE$\r\n' $k $k; k=$((k + 1))
  printf 'file%d=DATA2.PT1\r\ntarget%d=PARTS\r\n' $k $k; k=$((k + 1))
  printf 'file%d=DATA2.PT2\r\ntarget%d=PARTS\r\n' $k $k
  printf '[GLUE]\r\nglue1A=PARTS\\DATA2.PT1\r\nglue1B=PARTS\\DATA2.PT2\r\nglue1=PARTS\\DATA2.Z\r\n'
} > "$cd_dir/SETUP.INI"
echo "title: $(( (plain + archives) / 1000000 )) MB on the CD-ROM, $(( (plain + 2 * unpacked) / 1000000 )) MB installed"

hd=$work/hd
now() { date +%s.%N; }
baseline() {
  rm -rf "$hd"; mkdir -p "$hd/BOOK/COPY" "$hd/BOOK/DB" "$hd/BOOK/PARTS"
  sync
  local t0; t0=$(now)
  for i in "${!names[@]}"; do
    cp --preserve=timestamps "$cd_dir/${names[$i]}" "$hd/BOOK/"
    cp --preserve=timestamps "$cd_dir/${names2[$i]}" "$hd/BOOK/COPY/"
  done
  "$lhpack" x "$cd_dir/DATA1.Z" "$hd/BOOK/DB" > /dev/null
  cp "$cd_dir/DATA2.PT1" "$cd_dir/DATA2.PT2" "$hd/BOOK/PARTS/"
  cat "$hd/BOOK/PARTS/DATA2.PT1" "$hd/BOOK/PARTS/DATA2.PT2" > "$hd/BOOK/PARTS/DATA2.Z"
  rm "$hd/BOOK/PARTS/DATA2.PT1" "$hd/BOOK/PARTS/DATA2.PT2"
  "$lhpack" x "$hd/BOOK/PARTS/DATA2.Z" "$hd/BOOK/PARTS" > /dev/null
  rm "$hd/BOOK/PARTS/DATA2.Z"
  echo "$(now) - $t0" | bc
}
stage() {
  rm -rf "$hd"; mkdir -p "$hd/BOOK"
  sync
  "$install" "$cd_dir" "$hd"
}
check() {
  for i in "${!names[@]}"; do
    n=${names[$i]}
    cmp -s "$src/$n" "$hd/BOOK/$n" && cmp -s "$src/$n" "$hd/BOOK/COPY/${names2[$i]}" &&
      cmp -s "$src/$n" "$hd/BOOK/DB/$n" && cmp -s "$src/$n" "$hd/BOOK/PARTS/$n" ||
      { echo "installed $n differs" >&2; exit 1; }
  done
}

best_base=""; best_stage=""
for ((r = 1; r <= runs; r++)); do
  b=$(baseline); check
  s=$(stage); check
  echo "run $r: cp + lhpack x ${b}s, transfer stage ${s}s"
  if [[ -z $best_base ]] || (( $(echo "$b < $best_base" | bc) )); then best_base=$b; fi
  if [[ -z $best_stage ]] || (( $(echo "$s < $best_stage" | bc) )); then best_stage=$s; fi
done
printf 'best: cp + lhpack x %.3f s, transfer stage %.3f s, ratio %.3f (target: 1.05 or less)\n' \
  "$best_base" "$best_stage" "$(echo "$best_stage / $best_base" | bc -l)"
