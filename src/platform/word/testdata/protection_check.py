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
MATRIX = [[0xAEFC, 0x4DD9, 0x9BB2, 0x2745, 0x4E8A, 0x9D14, 0x2A09], [0x7B61, 0xF6C2, 0xFDA5, 0xEB6B, 0xC6F7, 0x9DCF, 0x2BBF],
          [0x4563, 0x8AC6, 0x05AD, 0x0B5A, 0x16B4, 0x2D68, 0x5AD0], [0x0375, 0x06EA, 0x0DD4, 0x1BA8, 0x3750, 0x6EA0, 0xDD40],
          [0xD849, 0xA0B3, 0x5147, 0xA28E, 0x553D, 0xAA7A, 0x44D5], [0x6F45, 0xDE8A, 0xAD35, 0x4A4B, 0x9496, 0x390D, 0x721A],
          [0xEB23, 0xC667, 0x9CEF, 0x29FF, 0x53FE, 0xA7FC, 0x5FD9], [0x47D3, 0x8FA6, 0x8FA6, 0x1EDA, 0x3DB4, 0x7B68, 0xF6D0],
          [0xB861, 0x60E3, 0xC1C6, 0x93AD, 0x377B, 0x6EF6, 0xDDEC], [0x45A0, 0x8B40, 0x06A1, 0x0D42, 0x1A84, 0x3508, 0x6A10],
          [0xAA51, 0x4483, 0x8906, 0x022D, 0x045A, 0x08B4, 0x1168], [0x76B4, 0xED68, 0xCAF1, 0x85C3, 0x1BA7, 0x374E, 0x6E9C],
          [0x3730, 0x6E60, 0xDCC0, 0xA9A1, 0x4363, 0x86C6, 0x1DAD], [0x3331, 0x6662, 0xCCC4, 0x89A9, 0x0373, 0x06E6, 0x0DCC],
          [0x1021, 0x2042, 0x4084, 0x8108, 0x1231, 0x2462, 0x48C4]]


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
