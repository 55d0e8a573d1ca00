#!/usr/bin/env python3
"""Writes raw CD sectors around 2048-byte data, as a CD burner's image files hold them.

  cd_sectors.py OUT.BIN MODE INPUT [START]

MODE is MODE1/2048 (the data as it is), MODE1/2352, MODE2/2352 (form 1) or AUDIO (INPUT is
PCM, padded to whole 2352-byte frames). START is the disc address of the first sector (for
the headers), 0 by default. The EDC and the ECC are those of ECMA-130, so the sectors are what
a drive would read.
"""
import sys

SYNC = b"\x00" + b"\xff" * 10 + b"\x00"


def _edc_table():
    table = []
    for i in range(256):
        edc = i
        for _ in range(8):
            edc = (edc >> 1) ^ (0xD8018001 if edc & 1 else 0)
        table.append(edc)
    return table


EDC = _edc_table()
# GF(2^8) with the polynomial x^8 + x^4 + x^3 + x^2 + 1.
F_LUT = [0] * 256
B_LUT = [0] * 256
for _i in range(256):
    _j = (_i << 1) ^ (0x11D if _i & 0x80 else 0)
    F_LUT[_i] = _j & 0xFF
    B_LUT[_i ^ (_j & 0xFF)] = _i


def edc(data):
    value = 0
    for byte in data:
        value = EDC[(value ^ byte) & 0xFF] ^ (value >> 8)
    return value.to_bytes(4, "little")


def _ecc_part(sector, major_count, minor_count, major_mult, minor_inc, out_offset):
    """One of the P or Q parities over bytes 12..2075 (+ P) of the sector."""
    size = major_count * minor_count
    for major in range(major_count):
        index = (major >> 1) * major_mult + (major & 1)
        ecc_a = 0
        ecc_b = 0
        for _ in range(minor_count):
            temp = sector[12 + index]
            index += minor_inc
            if index >= size:
                index -= size
            ecc_a ^= temp
            ecc_b ^= temp
            ecc_a = F_LUT[ecc_a]
        ecc_a = B_LUT[F_LUT[ecc_a] ^ ecc_b]
        sector[out_offset + major] = ecc_a
        sector[out_offset + major + major_count] = ecc_a ^ ecc_b


def ecc(sector):
    _ecc_part(sector, 86, 24, 2, 86, 2076)  # P
    _ecc_part(sector, 52, 43, 86, 88, 2248)  # Q


def bcd(value):
    return ((value // 10) << 4) | (value % 10)


def header(address, mode):
    frames = address + 150
    return bytes([bcd(frames // (75 * 60)), bcd(frames // 75 % 60), bcd(frames % 75), mode])


def mode1(data, address):
    sector = bytearray(SYNC + header(address, 1) + data + b"\x00" * 288)
    sector[2064:2068] = edc(sector[0:2064])
    ecc(sector)
    return bytes(sector)


def mode2_form1(data, address, last):
    submode = 0x08 | (0x81 if last else 0)  # data; the last sector ends the record and file
    subheader = bytes([0, 0, submode, 0]) * 2
    sector = bytearray(SYNC + header(address, 2) + subheader + data + b"\x00" * 280)
    sector[2072:2076] = edc(sector[16:2072])
    # The header takes no part in the ECC of a form 1 sector of mode 2.
    saved = bytes(sector[12:16])
    sector[12:16] = b"\x00" * 4
    ecc(sector)
    sector[12:16] = saved
    return bytes(sector)


def main():
    out, mode, source = sys.argv[1:4]
    start = int(sys.argv[4]) if len(sys.argv) > 4 else 0
    with open(source, "rb") as f:
        data = f.read()
    with open(out, "wb") as f:
        if mode == "AUDIO":
            f.write(data + b"\x00" * (-len(data) % 2352))
            return
        if len(data) % 2048:
            sys.exit("cd_sectors.py: the data is not whole 2048-byte sectors")
        count = len(data) // 2048
        for n in range(count):
            block = data[n * 2048:(n + 1) * 2048]
            if mode == "MODE1/2048":
                f.write(block)
            elif mode == "MODE1/2352":
                f.write(mode1(block, start + n))
            elif mode == "MODE2/2352":
                f.write(mode2_form1(block, start + n, n == count - 1))
            else:
                sys.exit("cd_sectors.py: unknown mode " + mode)


if __name__ == "__main__":
    main()
