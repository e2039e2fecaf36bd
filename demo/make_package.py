#!/usr/bin/env python3
"""Packs the demo product into its package archive.

    make_package.py OUT.zip NAME=FILE [NAME=FILE ...] [--method zstd|deflate]

Lays out the product folder (each FILE under NAME, executable, beside a
readme and an empty file: the empty one exercises the installer's second
pass) with one fixed time, and packs it with the publisher's tool,
scripts/make_package.py, as a publisher would: the same programs always
give the same package.
"""
import os
import shutil
import subprocess
import sys
import tempfile

FIXED_TIME = 1714564800  # 2024-05-01 12:00:00 UTC


def main():
    args = sys.argv[1:]
    method = []
    if "--method" in args:
        at = args.index("--method")
        method = args[at:at + 2]
        del args[at:at + 2]
    out, pairs = args[0], args[1:]
    here = os.path.dirname(os.path.abspath(__file__))
    tool = os.path.join(os.path.dirname(here), "scripts", "make_package.py")
    folder = tempfile.mkdtemp(prefix="demo-package.", dir=os.path.dirname(os.path.abspath(out)))
    try:
        def put(name, data=None, source=None, mode=0o644):
            path = os.path.join(folder, *name.split("/"))
            os.makedirs(os.path.dirname(path), exist_ok=True)
            if source:
                shutil.copyfile(source, path)
            else:
                with open(path, "wb") as f:
                    f.write(data)
            os.chmod(path, mode)
        for pair in pairs:
            name, path = pair.split("=", 1)
            put(name, source=path, mode=0o755)
        put("readme.txt", b"Demo product of the installer.\n")
        put("data/empty.dat", b"")
        for root, dirs, files in os.walk(folder):
            for name in dirs + files:
                os.utime(os.path.join(root, name), (FIXED_TIME, FIXED_TIME))
        subprocess.run([sys.executable, tool, folder, out] + method, check=True)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
