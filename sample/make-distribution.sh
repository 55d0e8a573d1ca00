#!/usr/bin/env bash
# Builds the Meridian Almanac sample title from sample/ and packs it, with lhpack and mkcat,
# into its four distributions:
#
#   OUT/files/         the title as it is installed (the reference the tests compare with)
#   OUT/floppy/DISK1   three floppies: SETUP.INI and the program on disk 1, the database on
#   OUT/floppy/DISK2   disks 2 and 3 (markers setup.2 and setup.3), the almanac text glued
#   OUT/floppy/DISK3   from a piece on each of them
#   OUT/cdrom/         a CD-ROM whose text stays on the disc (ALMANAC\ALMANAC.TXT)
#   OUT/download/      a download folder, every file side by side
#   OUT/<media>.manifest   the files each distribution installs, one relative path a line
#
# Everything is generated: the text is pseudo-random words from a seeded generator, the same
# on every run, and every file gets a fixed stamp, so two runs give identical distributions.
# The stamps are written and packed in UTC, and SOURCE_DATE_EPOCH (by default the program
# release's last stamp) bounds them, so the archives are the same bytes on any machine.
#
# Usage: sample/make-distribution.sh BUILD-DIR OUT-DIR [ENTRIES]
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
if (($# < 2)); then
  echo "usage: $0 BUILD-DIR OUT-DIR [ENTRIES]" >&2
  exit 2
fi
build=$(cd "$1" && pwd)
entries=${3:-3000}
lhpack=$build/archiver/lhpack
mkcat=$build/tools/mkcat/mkcat
for tool in "$lhpack" "$mkcat"; do
  [[ -x $tool ]] || { echo "$0: $tool is not built" >&2; exit 1; }
done
rm -rf "$2"
mkdir -p "$2"
out=$(cd "$2" && pwd)

# Release stamps. A release marker is dated at the start of its release day and every file
# of its group later that day: an installed file newer than the marker is then this release
# or a later one, and a reinstallation of the same release finds nothing to update.
exe_release="1995-06-01 00:00:00"
exe_stamp="1995-06-01 10:30:00"
db_release="1995-05-15 00:00:00"
db_stamp="1995-05-15 16:00:00"

# An archive's DOS stamps are local time: one zone for every machine.
export TZ=UTC
export SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(date -d "$exe_stamp" +%s)}

crlf() { sed 's/\r$//; s/$/\r/' "$1"; }
size() { stat -c %s "$1"; }

files=$out/files
mkdir -p "$files"/{ALMANAC,HISTORY,NATURE,PLACES}

# --- The program group -------------------------------------------------------------------

# VIEWER.EXE without mingw-w64: a DOS program of 2 header paragraphs and a few instructions
# that prints one line and exits (push cs; pop ds; mov dx,msg; mov ah,9; int 21h; mov ax,4C00h; int 21h).
viewer_exe() {
  local msg='Meridian Almanac: the sample title'"'"'s stand-in program.'
  local code_len=14 len
  len=$((32 + code_len + ${#msg} + 3))
  le16() { printf "\\x$(printf %02x $(($1 & 255)))\\x$(printf %02x $(($1 >> 8)))"; }
  {
    printf 'MZ'
    le16 $((len % 512))            # bytes in the last page
    le16 $(((len + 511) / 512))    # pages
    le16 0                         # relocations
    le16 2                         # header paragraphs
    le16 32                        # extra paragraphs needed (stack)
    le16 0xFFFF                    # extra paragraphs wanted
    le16 $(((len - 32 + 15) / 16)) # SS, just past the code
    le16 0x0200                    # SP
    le16 0                         # checksum
    le16 0                         # IP
    le16 0                         # CS
    le16 0x1C                      # relocation table
    le16 0                         # overlay
    printf '\0\0\0\0'
    printf '\x0e\x1f\xba\x0e\x00\xb4\x09\xcd\x21\xb8\x00\x4c\xcd\x21'
    printf '%s\r\n$' "$msg"
  } > "$1"
}
# The Windows viewer of sample/viewer, when the build made it with mingw-w64, replaces the
# stand-in: it finds the database through STARTUP.CFG as an installed title must.
if [[ -f $build/sample/VIEWER.EXE ]]; then
  cp "$build/sample/VIEWER.EXE" "$files/VIEWER.EXE"
else
  viewer_exe "$files/VIEWER.EXE"
fi
crlf "$here/title/MERIDIAN.HLP" > "$files/MERIDIAN.HLP"
crlf "$here/title/README.TXT" > "$files/README.TXT"

# STEXT.DAT: each notice enclosed in two 0xE1 bytes, lines ended CR LF; "%%" separates them.
awk 'BEGIN { printf "\341" }
     /^%%$/ { printf "\341\r\n\341"; first = 1; next }
     { if (started && !first) printf "\r\n"; printf "%s", $0; started = 1; first = 0 }
     END { printf "\341\r\n\032" }' "$here/title/stext.txt" > "$files/STEXT.DAT"

"$mkcat" --label "Meridian Almanac" --from "$here/title/categories.txt" "$files/MERIDIAN.CAT"

# --- The database group ------------------------------------------------------------------

# ALMANAC.TXT: numbered entries of generated sentences; ALMANAC.IDX: number, byte offset
# and heading of each entry; <CATEGORY>.CTG: the entries of each category. Park-Miller's
# generator keeps every product below 2^46, so any awk gives the same text.
awk -v entries="$entries" -v dir="$files" '
  function rnd(n) { seed = (seed * 16807) % 2147483647; return seed % n }
  function word() { return words[rnd(nwords)] }
  function cap(w) { return toupper(substr(w, 1, 1)) substr(w, 2) }
  function emit(line) { printf "%s\r\n", line > text; offset += length(line) + 2 }
  BEGIN { seed = 19950515 }
  { for (i = 1; i <= NF; i++) words[nwords++] = $i }
  END {
    text = dir "/ALMANAC/ALMANAC.TXT"; index_file = dir "/ALMANAC/ALMANAC.IDX"
    split("HISTORY NATURE PLACES", category, " ")
    for (c = 1; c <= 3; c++) {
      ctg[c] = dir "/" category[c] "/" category[c] ".CTG"
      printf "Meridian Almanac category %s\r\n", category[c] > ctg[c]
    }
    for (e = 1; e <= entries; e++) {
      heading = cap(word()) " " cap(word()) " of the " cap(word())
      printf "%05d %08d %s\r\n", e, offset, heading > index_file
      c = e % 3 + 1
      printf "%05d\r\n", e > ctg[c]
      emit(sprintf("ENTRY %05d  %s  (%s)", e, heading, category[c]))
      emit("")
      for (p = 1 + rnd(2); p > 0; p--) {
        line = ""
        for (s = 6 + rnd(7); s > 0; s--) {
          n = 8 + rnd(9)
          for (w = 1; w <= n; w++) {
            t = word()
            if (w == 1) t = cap(t)
            if (w == n) t = t "."
            if (line != "" && length(line) + 1 + length(t) > 72) { emit(line); line = t }
            else line = line == "" ? t : line " " t
          }
        }
        emit(line)
        emit("")
      }
    }
  }' "$here/title/words.txt"
printf 'Meridian Almanac 1995 edition\r\n%d entries in 3 categories\r\n' "$entries" \
  > "$files/ALMANAC/ALMANAC.TTL"

find "$files" -type f -exec touch -d "$db_stamp" {} +
touch -d "$exe_stamp" "$files"/{VIEWER.EXE,MERIDIAN.HLP,README.TXT,STEXT.DAT,MERIDIAN.CAT}

# --- Archives ----------------------------------------------------------------------------

packed=$out/packed
mkdir -p "$packed"
pack() {  # archive, folder, members...
  local archive=$1 dir=$2
  shift 2
  (cd "$dir" && "$lhpack" a "$packed/$archive" "$@" > /dev/null)
}
pack VIEWER.Z "$files" VIEWER.EXE MERIDIAN.HLP
pack INDEX.Z "$files/ALMANAC" ALMANAC.IDX ALMANAC.TTL
pack NATURE.Z "$files/NATURE" NATURE.CTG
pack ALMANAC.Z "$files/ALMANAC" ALMANAC.TXT
cp -p "$files/README.TXT" "$files/STEXT.DAT" "$files/MERIDIAN.CAT" "$packed/"
cp -p "$files/HISTORY/HISTORY.CTG" "$files/PLACES/PLACES.CTG" "$packed/"
half=$(($(size "$packed/ALMANAC.Z") / 2))
head -c "$half" "$packed/ALMANAC.Z" > "$packed/ALMANAC.PT1"
tail -c +"$((half + 1))" "$packed/ALMANAC.Z" > "$packed/ALMANAC.PT2"
touch -d "$db_stamp" "$packed"/ALMANAC.PT?
touch -d "$exe_stamp" "$packed/VIEWER.Z"
touch -d "$db_stamp" "$packed"/{INDEX.Z,NATURE.Z,ALMANAC.Z}
printf 'Meridian Almanac program release of %s\r\n' "${exe_release% *}" > "$packed/EXE.DAT"
printf 'Meridian Almanac database release of %s\r\n' "${db_release% *}" > "$packed/TITLE.DAT"
touch -d "$exe_release" "$packed/EXE.DAT"
touch -d "$db_release" "$packed/TITLE.DAT"

# --- Sizes and SETUP.INI -----------------------------------------------------------------

sum() { local total=0 f; for f in "$@"; do total=$((total + $(size "$f"))); done; echo $total; }
exe_plain=$(sum "$files"/{README.TXT,STEXT.DAT,MERIDIAN.CAT})
exe_expanded=$(sum "$files"/{VIEWER.EXE,MERIDIAN.HLP})
exe_z=$(sum "$packed/VIEWER.Z")
db_plain=$(sum "$files"/{HISTORY/HISTORY.CTG,PLACES/PLACES.CTG})
db_index=$(sum "$files"/ALMANAC/{ALMANAC.IDX,ALMANAC.TTL} "$files/NATURE/NATURE.CTG")
db_text=$(sum "$files/ALMANAC/ALMANAC.TXT")
db_z_small=$(sum "$packed"/{INDEX.Z,NATURE.Z})
almanac_z=$(sum "$packed/ALMANAC.Z")

# setup_ini MEDIA DISKS EDITION DB-FILES DB-GLUE DB-Z LIST [GLUE-LINES]
# "Disk Space" is what the transfer writes (plain copies and expanded members); the
# progress adds the archive copies and the glue itself. "Required Space" is what the
# target drive must hold at the peak: the installed files, the pieces, the joined archive
# and the copy of the largest archive.
setup_ini() {
  local media=$1 disks=$2 edition=$3 db_files=$4 db_glue=$5 db_z=$6 list=$7 glue=${8:-}
  local disk_space=$((exe_plain + exe_expanded + db_files))
  local largest_z=$((exe_z > db_z ? exe_z : db_z))
  local required=$((disk_space + 2 * db_glue + largest_z))
  sed -e "s/@MEDIA@/$media/; s/@DISKS@/$disks/; s/@EDITION@/$edition/" \
      -e "s/@REQUIRED@/$required/; s/@DISKSPACE@/$disk_space/" \
      -e "s/@EXEFILES@/$((exe_plain + exe_expanded))/; s/@EXEGLUE@/0/; s/@EXEZ@/$exe_z/" \
      -e "s/@DBFILES@/$db_files/; s/@DBGLUE@/$db_glue/; s/@DBZ@/$db_z/" "$here/setup.ini.in"
  echo
  echo "[FILES]"
  awk '!/^;/ && NF == 2 { n++; printf "file%d=%s\ntarget%d=%s\n", n, $1, n, $2 }' "$list"
  if [[ -n $glue ]]; then
    echo
    echo "[GLUE]"
    echo "$glue"
  fi
}

# manifest LIST: the installed paths of a [FILES] list (archives by their members).
members() { "$lhpack" l "$packed/$1" | awk 'NR > 1 && NF >= 6 { print $1 }'; }
manifest() {
  local source target dir
  grep -v '^;' "$1" | while read -r source target; do
    case $target in
      '$EXE$') dir= ;;
      '$DATABASE$') dir=ALMANAC/ ;;
      *) dir=$target/ ;;
    esac
    case $source in
      *.Z) members "$source" | sed "s|^|$dir|" ;;
      *.PT1) echo "${dir}ALMANAC.TXT" ;;
      *.PT2) ;;
      *) echo "$dir$source" ;;
    esac
  done | sort
}

finish_ini() {  # folder: SETUP.INI with CR LF endings, stamped with the program release
  crlf "$1/SETUP.TMP" > "$1/SETUP.INI"
  rm "$1/SETUP.TMP"
  touch -d "$exe_release" "$1/SETUP.INI"
}

# Floppies: 1.44 MB each.
floppy=$out/floppy
mkdir -p "$floppy"/DISK{1,2,3}
cp -p "$packed"/{VIEWER.Z,README.TXT,STEXT.DAT,MERIDIAN.CAT,EXE.DAT,TITLE.DAT,INDEX.Z} \
  "$floppy/DISK1/"
cp -p "$packed"/{HISTORY.CTG,ALMANAC.PT1} "$floppy/DISK2/"
cp -p "$packed"/{NATURE.Z,ALMANAC.PT2,PLACES.CTG} "$floppy/DISK3/"
for n in 2 3; do
  printf 'Meridian Almanac disk %d\r\n' $n > "$floppy/DISK$n/setup.$n"
  touch -d "$exe_release" "$floppy/DISK$n/setup.$n"
done
glue='glue1A=$DATABASE$\ALMANAC.PT1
glue1B=$DATABASE$\ALMANAC.PT2
glue1=$DATABASE$\ALMANAC.Z'
setup_ini DISK 3 floppy $((db_plain + db_index + db_text)) "$almanac_z" "$db_z_small" \
  "$here/files/disk.lst" "$glue" > "$floppy/DISK1/SETUP.TMP"
finish_ini "$floppy/DISK1"
for n in 1 2 3; do
  used=$(du -sb "$floppy/DISK$n" | cut -f1)
  if ((used > 1457664)); then
    echo "$0: floppy $n holds $used bytes, more than 1.44 MB" >&2
    exit 1
  fi
done
manifest "$here/files/disk.lst" > "$out/floppy.manifest"

# CD-ROM: the text in its own folder on the disc, uncompressed.
cdrom=$out/cdrom
mkdir -p "$cdrom/ALMANAC"
cp -p "$packed"/{VIEWER.Z,README.TXT,STEXT.DAT,MERIDIAN.CAT,EXE.DAT,TITLE.DAT,INDEX.Z} "$cdrom/"
cp -p "$packed"/{HISTORY.CTG,NATURE.Z,PLACES.CTG} "$cdrom/"
cp -p "$files/ALMANAC/ALMANAC.TXT" "$cdrom/ALMANAC/"
setup_ini CDROM 1 CD-ROM $((db_plain + db_index)) 0 "$db_z_small" \
  "$here/files/cdrom.lst" > "$cdrom/SETUP.TMP"
finish_ini "$cdrom"
manifest "$here/files/cdrom.lst" > "$out/cdrom.manifest"

# Download folder.
download=$out/download
mkdir -p "$download"
cp -p "$packed"/{VIEWER.Z,README.TXT,STEXT.DAT,MERIDIAN.CAT,EXE.DAT,TITLE.DAT,INDEX.Z} \
  "$download/"
cp -p "$packed"/{ALMANAC.Z,HISTORY.CTG,NATURE.Z,PLACES.CTG} "$download/"
setup_ini COMPUSERVE 1 download $((db_plain + db_index + db_text)) 0 \
  $((db_z_small + almanac_z)) "$here/files/download.lst" > "$download/SETUP.TMP"
finish_ini "$download"
manifest "$here/files/download.lst" > "$out/download.manifest"

echo "Meridian Almanac: $entries entries, text $db_text bytes, packed $almanac_z bytes"
for d in floppy/DISK1 floppy/DISK2 floppy/DISK3 cdrom download; do
  printf '  %-13s %8d bytes\n' "$d" "$(du -sb "$out/$d" | cut -f1)"
done
