#!/usr/bin/env python3
"""Packs the demo product into its package archive.

    make_package.py OUT.zip NAME=FILE [NAME=FILE ...]

Each FILE is stored under NAME, with Unix permission bits so that programs
stay executable where the installer restores them. A readme and an empty
file come along: the empty one exercises the installer's second pass.
"""
import os
import sys
import zipfile


def add(archive, name, data, mode):
    info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
    info.create_system = 3
    info.external_attr = (0o100000 | mode) << 16
    info.compress_type = zipfile.ZIP_DEFLATED
    archive.writestr(info, data)


def main():
    out = sys.argv[1]
    tmp = out + ".tmp"
    with zipfile.ZipFile(tmp, "w") as archive:
        for pair in sys.argv[2:]:
            name, path = pair.split("=", 1)
            with open(path, "rb") as f:
                add(archive, name, f.read(), 0o755)
        add(archive, "readme.txt", b"Demo product of the installer.\n", 0o644)
        add(archive, "data/empty.dat", b"", 0o644)
    os.replace(tmp, out)


if __name__ == "__main__":
    main()
