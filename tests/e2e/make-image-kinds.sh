#!/usr/bin/env bash
# Makes the other kinds of disk image of the sample distributions, with independent tools
# only (a small sector writer of ours in Python, genisoimage, dsktrans, zip), never with the
# programs under test:
#   DIST/kinds/cd2048/TITLE.CUE   one MODE1/2048 track
#   DIST/kinds/mixed/TITLE.CUE    MODE1/2352 data and two audio tracks, one BIN
#   DIST/kinds/late/TITLE.CUE     audio first, then MODE2/2352 data addressed from the start
#                                 of the disc, then a WAVE track; a file per track
#   DIST/kinds/raw/TITLE.BIN      whole MODE1/2352 sectors named without a cue sheet
#   DIST/kinds/toc/TITLE.TOC      a cdrdao table of contents of the mixed-mode BIN
#   DIST/kinds/clonecd/TITLE.CCD  CloneCD: the mixed-mode sectors as TITLE.IMG, with TITLE.SUB
#   DIST/kinds/chd/TITLE.CHD      the data-after-audio CD as CHD (chdman createcd), where
#                                 mame-tools is installed
#   DIST/kinds/imd/DISK1.IMD ..   the floppy set as ImageDisk files (dsktrans)
#   DIST/kinds/td0/DISK1.TD0 ..   as TeleDisk files
#   DIST/kinds/cqm/DISK1.CQM ..   as CopyQM files
#   DIST/kinds/mixed-set/DISK1.IMD DISK2.TD0 DISK3.IMG   one set of three kinds
#   DIST/kinds/zip/CDROM.ZIP      the CD-ROM folder zipped (zip), inside a folder of its own
#   DIST/kinds/zip/FLOPPY.ZIP     the floppy folders zipped
#   DIST/kinds/zip/CUE.ZIP        the mixed-mode cue sheet and its BIN zipped
#   DIST/kinds/zip/DISKS.ZIP      the set of three kinds of floppy image zipped
# Usage: tests/e2e/make-image-kinds.sh DIST
set -euo pipefail
dist=$1
here=$(cd "$(dirname "$0")" && pwd)
sectors() { python3 "$here/cd_sectors.py" "$@"; }
out=$dist/kinds
rm -rf "$out"
mkdir -p "$out"/{cd2048,mixed,late,raw}
iso=$dist/images/TITLE.ISO
# A second of a tone as the audio, whole frames.
python3 -c "import math,struct,sys; sys.stdout.buffer.write(b''.join(struct.pack('<hh',int(8000*math.sin(i/20)),int(8000*math.sin(i/20))) for i in range(44100)))" > "$out/tone.pcm"

cp "$iso" "$out/cd2048/TITLE.ISO"
printf 'FILE "TITLE.ISO" BINARY\r\n  TRACK 01 MODE1/2048\r\n    INDEX 01 00:00:00\r\n' > "$out/cd2048/TITLE.CUE"

sectors "$out/mixed/data.bin" MODE1/2352 "$iso"
sectors "$out/mixed/tone.bin" AUDIO "$out/tone.pcm"
cat "$out/mixed/data.bin" "$out/mixed/tone.bin" "$out/mixed/tone.bin" > "$out/mixed/TITLE.BIN"
rm "$out/mixed/data.bin" "$out/mixed/tone.bin"
data=$(( $(stat -c %s "$dist/images/TITLE.ISO") / 2048 ))
msf() { printf '%02d:%02d:%02d' $(( $1 / 4500 )) $(( $1 / 75 % 60 )) $(( $1 % 75 )); }
tone=$(( ( $(stat -c %s "$out/tone.pcm") + 2351 ) / 2352 ))
cat > "$out/mixed/TITLE.CUE" <<CUE
FILE "title.bin" BINARY
  TRACK 01 MODE1/2352
    INDEX 01 00:00:00
  TRACK 02 AUDIO
    PREGAP 00:02:00
    INDEX 01 $(msf $data)
  TRACK 03 AUDIO
    INDEX 01 $(msf $(( data + tone )))
CUE

sectors "$out/late/TRACK01.BIN" AUDIO "$out/tone.pcm"
genisoimage -quiet -J -r -V MERIDIAN -C 0,$tone -o "$out/late.iso" "$dist/cdrom" 2>/dev/null
sectors "$out/late/TRACK02.BIN" MODE2/2352 "$out/late.iso" $tone
rm "$out/late.iso"
python3 -c "
import sys, wave
with wave.open(sys.argv[1], 'wb') as w:
    w.setnchannels(2); w.setsampwidth(2); w.setframerate(44100)
    w.writeframes(open(sys.argv[2], 'rb').read())
" "$out/late/TRACK03.WAV" "$out/tone.pcm"
cat > "$out/late/TITLE.CUE" <<CUE
REM a data track after the audio
FILE "TRACK01.BIN" BINARY
  TRACK 01 AUDIO
    INDEX 01 00:00:00
FILE "TRACK02.BIN" BINARY
  TRACK 02 MODE2/2352
    INDEX 01 00:00:00
FILE "TRACK03.WAV" WAVE
  TRACK 03 AUDIO
    INDEX 01 00:00:00
CUE

sectors "$out/raw/TITLE.BIN" MODE1/2352 "$iso"

mkdir -p "$out/toc"
cp "$out/mixed/TITLE.BIN" "$out/toc/TITLE.BIN"
cat > "$out/toc/TITLE.TOC" <<TOC
CD_ROM
// the mixed-mode disc: data, then two audio tracks
CD_TEXT {
  LANGUAGE_MAP { 0 : EN }
  LANGUAGE 0 { TITLE "Meridian Almanac" }
}
TRACK MODE1_RAW
NO COPY
DATAFILE "TITLE.BIN" #0 $(msf $data) // data
TRACK AUDIO
TWO_CHANNEL_AUDIO
PREGAP 00:02:00
FILE "TITLE.BIN" #$(( data * 2352 )) 0 $(msf $tone)
TRACK AUDIO
FILE "TITLE.BIN" #$(( (data + tone) * 2352 )) 0
TOC

mkdir -p "$out/clonecd"
cp "$out/mixed/TITLE.BIN" "$out/clonecd/TITLE.IMG"
frames=$(( $(stat -c %s "$out/clonecd/TITLE.IMG") / 2352 ))
head -c $(( frames * 96 )) /dev/zero > "$out/clonecd/TITLE.SUB"
{
  printf '[CloneCD]\r\nVersion=3\r\n[Disc]\r\nTocEntries=6\r\nSessions=1\r\n'
  printf 'DataTracksScrambled=0\r\nCDTextLength=0\r\n[Session 1]\r\nPreGapMode=1\r\n'
  printf 'PreGapSubC=0\r\n'
  n=0
  for entry in "0xa0 0x04 -150" "0xa1 0x00 -150" "0xa2 0x00 $frames" "0x01 0x04 0" \
               "0x02 0x00 $data" "0x03 0x00 $(( data + tone ))"; do
    set -- $entry
    printf '[Entry %d]\r\nSession=1\r\nPoint=%s\r\nADR=0x01\r\nControl=%s\r\nPLBA=%d\r\n' \
      $n "$1" "$2" "$3"
    n=$(( n + 1 ))
  done
  printf '[TRACK 1]\r\nMODE=1\r\nINDEX 1=0\r\n'
  printf '[TRACK 2]\r\nMODE=0\r\nINDEX 1=%d\r\n' $data
  printf '[TRACK 3]\r\nMODE=0\r\nINDEX 1=%d\r\n' $(( data + tone ))
} > "$out/clonecd/TITLE.CCD"
rm "$out/tone.pcm"

if command -v chdman > /dev/null; then
  mkdir -p "$out/chd"
  chdman createcd -i "$out/late/TITLE.CUE" -o "$out/chd/TITLE.CHD" > /dev/null 2>&1
fi

mkdir -p "$out"/{imd,td0,cqm,mixed-set}
for n in 1 2 3; do
  for kind in imd:IMD tele:TD0 copyqm:CQM; do
    folder=$(echo "${kind#*:}" | tr A-Z a-z)
    dsktrans -otype "${kind%:*}" "$dist/images/DISK$n.IMG" "$out/$folder/DISK$n.${kind#*:}" > /dev/null
  done
done
cp "$out/imd/DISK1.IMD" "$out/td0/DISK2.TD0" "$dist/images/DISK3.IMG" "$out/mixed-set/"

mkdir -p "$out/zip"
(cd "$dist" && zip -qrX "$out/zip/CDROM.ZIP" cdrom)
(cd "$dist/floppy" && zip -qrX "$out/zip/FLOPPY.ZIP" DISK1 DISK2 DISK3)
(cd "$out/mixed" && zip -qX "$out/zip/CUE.ZIP" TITLE.CUE TITLE.BIN)
(cd "$out/mixed-set" && zip -qX "$out/zip/DISKS.ZIP" DISK1.IMD DISK2.TD0 DISK3.IMG)
