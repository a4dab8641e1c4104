#!/usr/bin/python3
"""Recomputes the editing-restriction hash of a .docx from the published
algorithm (legacy password key, its bytes reversed as hexadecimal UTF-16LE
text, salt in front, SHA-512, spin count rounds with the round number
appended) and prints "ok" when it equals the stored hash."""
import base64
import hashlib
import sys

import docx
from docx.oxml.ns import qn

INITIAL = [0xE1F0, 0x1D0F, 0xCC9C, 0x84C0, 0x110C, 0x0E10, 0xF1CE, 0x313E, 0x1872, 0xE139, 0xD40F, 0x84F9,
           0x280C, 0xA96A, 0x4EC3]
# The first value of each row of the matrix as published; each further
# value is the one before it doubled, reduced with 0x1021 past 16 bits.
FIRST = [0xAEFC, 0x7B61, 0x4563, 0x0375, 0xD849, 0x6F45, 0xEB23, 0x47D3, 0xB861, 0x45A0, 0xAA51, 0x76B4, 0x3730,
         0x3331, 0x1021]


def matrix_row(value):
    row = [value]
    for _ in range(6):
        value <<= 1
        if value & 0x10000:
            value = (value & 0xFFFF) ^ 0x1021
        row.append(value)
    return row


MATRIX = [matrix_row(v) for v in FIRST]


def legacy_key(password):
    chars = [(ord(c) & 0xFF) or (ord(c) >> 8) for c in password[:15]]
    n = len(chars)
    if n == 0:
        return 0
    high = INITIAL[n - 1]
    for i, c in enumerate(chars):
        for bit in range(7):
            if c & (1 << bit):
                high ^= MATRIX[15 - n + i][bit]
    low = 0
    for c in reversed(chars):
        low = (((low >> 14) & 1) | ((low << 1) & 0x7FFF)) ^ c
    low = (((low >> 14) & 1) | ((low << 1) & 0x7FFF)) ^ n ^ 0xCE4B
    return (high << 16) | low


def main(path, password):
    prot = docx.Document(path).settings.element.find(qn("w:documentProtection"))
    if prot is None:
        print("missing")
        return
    salt = base64.b64decode(prot.get(qn("w:salt")))
    spins = int(prot.get(qn("w:cryptSpinCount")))
    key = legacy_key(password)
    text = "".join("%02X" % ((key >> (8 * i)) & 0xFF) for i in range(4)).encode("utf-16-le")
    digest = hashlib.sha512(salt + text).digest()
    for i in range(spins):
        digest = hashlib.sha512(digest + i.to_bytes(4, "little")).digest()
    ok = (base64.b64encode(digest).decode() == prot.get(qn("w:hash")) and prot.get(qn("w:edit")) == "comments"
          and prot.get(qn("w:enforcement")) in ("1", "true", "on") and prot.get(qn("w:cryptAlgorithmSid")) == "14")
    print("ok" if ok else "mismatch")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
