#!/usr/bin/env python3
"""Writes the fuzz targets' seed inputs from the readable seed lists.

The committed seeds are text lists (fuzz/seeds/*.txt, one input per line);
this turns them into libFuzzer input files in a work directory:
  text LIST DIR    each line as UTF-16LE
  alloc LIST DIR   each line as UTF-16LE behind a byte choosing the failing
                   allocation
  pair LIST DIR    "first | second" hex operands behind the byte that splits
                   them
  hex LIST DIR     each line as the bytes it spells in hex
  utf8 LIST DIR    each line as UTF-8
"""
import hashlib
import os
import sys


def lines(path):
    with open(path, encoding="utf-8") as handle:
        for line in handle.read().split("\n"):
            if line.startswith("# "):
                continue
            yield line


def write(directory, data):
    name = hashlib.sha1(data).hexdigest()
    with open(os.path.join(directory, name), "wb") as handle:
        handle.write(data)


def split_byte(first, rest):
    # The target splits at Data[0] * rest // 255; pick the smallest byte that
    # lands on len(first).
    for byte in range(256):
        if rest == 0 or byte * rest // 255 == first:
            return byte
    raise ValueError("no split byte")


def main():
    mode, listing, directory = sys.argv[1:4]
    os.makedirs(directory, exist_ok=True)
    for index, line in enumerate(lines(listing)):
        if mode == "text":
            if line:
                write(directory, line.encode("utf-16-le"))
        elif mode == "alloc":
            if line:
                selector = (index % 8) | (0x80 if index % 2 else 0)
                write(directory, bytes([selector]) + line.encode("utf-16-le"))
        elif mode == "pair":
            if "|" not in line:
                continue
            first, second = (bytes.fromhex(part) for part in line.split("|"))
            write(directory, bytes([split_byte(len(first), len(first) + len(second))]) + first + second)
        elif mode == "hex":
            if line:
                write(directory, bytes.fromhex(line))
        elif mode == "utf8":
            if line:
                write(directory, line.encode("utf-8"))
        else:
            sys.exit("unknown mode " + mode)


if __name__ == "__main__":
    main()
