#!/usr/bin/env bash
# Makes disk images of the sample distributions with Debian's own tools, never with the
# programs under test:
#   DIST/images/TITLE.ISO            the CD-ROM folder, ISO 9660 with Joliet and Rock Ridge
#   DIST/images/DISK1.IMG .. DISK3.IMG  the floppy folders, 1.44 MB FAT12, stamps kept
# Usage: tests/e2e/make-images.sh DIST
set -euo pipefail
dist=$1
out=$dist/images
rm -rf "$out"
mkdir -p "$out"
genisoimage -quiet -J -r -V MERIDIAN -o "$out/TITLE.ISO" "$dist/cdrom"
for n in 1 2 3; do
  mkfs.fat -C -n "MERIDIAN $n" "$out/DISK$n.IMG" 1440 > /dev/null
  mcopy -m -i "$out/DISK$n.IMG" "$dist/floppy/DISK$n"/* ::/
done
