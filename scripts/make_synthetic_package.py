#!/usr/bin/env python3
"""Writes the benchmarks' synthetic package: FILES entries of TOTAL_MB
in all, in 100 folders, every other one random bytes (incompressible) and
the others a repeated line (deflates well), deflated at level 6. The same
arguments always give the same bytes.

  make_synthetic_package.py OUT FILES TOTAL_MB
"""
import random
import sys
import zipfile


def main():
    out, files, total_mb = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
    size = total_mb * 1024 * 1024 // files
    rng = random.Random(7)
    text = (b"the installer extracts this line again and again\n" * (size // 48 + 1))[:size]
    with zipfile.ZipFile(out, "w", zipfile.ZIP_DEFLATED, compresslevel=6) as z:
        for i in range(files):
            data = text if i % 2 else rng.randbytes(size)
            z.writestr("dir%03d/file%05d.bin" % (i % 100, i), data)


if __name__ == "__main__":
    main()
