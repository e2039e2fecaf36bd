#!/usr/bin/env python3
"""Writes the benchmarks' synthetic package: FILES entries of TOTAL_MB
in all, in 100 folders, every other one random bytes (incompressible) and
the others a repeated line (deflates well), deflated at level 6. The files
are laid out in a folder and packed by the publisher's tool
(scripts/make_package.py), as a release is; the same arguments always give
the same bytes.

  make_synthetic_package.py OUT FILES TOTAL_MB [--method zstd|deflate] [--level N]
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile

FIXED_TIME = 1714564800  # 2024-05-01 12:00:00 UTC


def main():
    out, files, total_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    options = sys.argv[4:] or ["--method", "deflate", "--level", "6"]
    size = total_mb * 1024 * 1024 // files
    rng = random.Random(7)
    text = (b"the installer extracts this line again and again\n" * (size // 48 + 1))[:size]
    folder = tempfile.mkdtemp(prefix="synthetic.", dir=os.path.dirname(os.path.abspath(out)))
    try:
        for i in range(files):
            data = text if i % 2 else rng.randbytes(size)
            path = os.path.join(folder, "dir%03d" % (i % 100), "file%05d.bin" % i)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        for root, dirs, names in os.walk(folder):
            for name in dirs + names:
                os.utime(os.path.join(root, name), (FIXED_TIME, FIXED_TIME))
        tool = os.path.join(os.path.dirname(os.path.abspath(__file__)), "make_package.py")
        subprocess.run([sys.executable, tool, folder, out] + options, check=True)
    finally:
        shutil.rmtree(folder)


if __name__ == "__main__":
    main()
