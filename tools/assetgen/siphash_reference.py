#!/usr/bin/env python3
"""A second SipHash-c-d with 128-bit output, written from the algorithm's description, to check
the host's one against. Usage: siphash_reference.py C D K0 K1 MSG_HEX...  (K0, K1 as hex
integers); prints per message the two output words as 16 hex digits each, space-separated."""
import sys

MASK = (1 << 64) - 1


def rotl(x, b):
    return ((x << b) | (x >> (64 - b))) & MASK


def sipround(v):
    v[0] = (v[0] + v[1]) & MASK; v[1] = rotl(v[1], 13); v[1] ^= v[0]; v[0] = rotl(v[0], 32)
    v[2] = (v[2] + v[3]) & MASK; v[3] = rotl(v[3], 16); v[3] ^= v[2]
    v[0] = (v[0] + v[3]) & MASK; v[3] = rotl(v[3], 21); v[3] ^= v[0]
    v[2] = (v[2] + v[1]) & MASK; v[1] = rotl(v[1], 17); v[1] ^= v[2]; v[2] = rotl(v[2], 32)


def siphash128(c, d, k0, k1, msg):
    v = [k0 ^ 0x736F6D6570736575, k1 ^ 0x646F72616E646F6D,
         k0 ^ 0x6C7967656E657261, k1 ^ 0x7465646279746573]
    v[1] ^= 0xEE
    padded = msg + b"\0" * (7 - len(msg) % 8) + bytes([len(msg) & 0xFF])
    for i in range(0, len(padded), 8):
        m = int.from_bytes(padded[i:i + 8], "little")
        v[3] ^= m
        for _ in range(c):
            sipround(v)
        v[0] ^= m
    v[2] ^= 0xEE
    for _ in range(d):
        sipround(v)
    first = v[0] ^ v[1] ^ v[2] ^ v[3]
    v[1] ^= 0xDD
    for _ in range(d):
        sipround(v)
    return first, v[0] ^ v[1] ^ v[2] ^ v[3]


def main():
    c, d = int(sys.argv[1]), int(sys.argv[2])
    k0, k1 = int(sys.argv[3], 16), int(sys.argv[4], 16)
    for hexmsg in sys.argv[5:]:
        msg = bytes.fromhex(hexmsg if hexmsg != "-" else "")
        a, b = siphash128(c, d, k0, k1, msg)
        print(f"{a:016x} {b:016x}")


if __name__ == "__main__":
    main()
