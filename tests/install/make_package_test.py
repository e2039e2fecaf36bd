#!/usr/bin/env python3
"""The publisher's tool (scripts/make_package.py) against the installer's
own extraction (extract_tool): what a folder packs into is what the
installer writes back (contents, executable bits, times), the same folder
gives the same bytes whatever the jobs and the listing order, and names the
installer would refuse or change are refused before anything is written.

    make_package_test.py EXTRACT_TOOL
"""
import hashlib
import os
import shutil
import stat
import subprocess
import sys
import tempfile
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
TOOL = os.path.join(HERE, "..", "..", "scripts", "make_package.py")
sys.path.insert(0, os.path.join(HERE, "..", "..", "scripts"))
import sign_package  # noqa: E402
failures = []


def check(condition, what):
    if not condition:
        failures.append(what)
        print("FAIL: " + what)


def pack(folder, out, *options):
    return subprocess.run([sys.executable, TOOL, folder, out] + list(options),
                          capture_output=True, text=True)


def tree(root):
    """Every file and folder below root: (content, executable, mtime)."""
    found = {}
    for base, dirs, files in os.walk(root):
        for name in dirs + files:
            path = os.path.join(base, name)
            rel = os.path.relpath(path, root)
            st = os.lstat(path)
            if stat.S_ISDIR(st.st_mode):
                found[rel] = ("dir", None, None)
            else:
                with open(path, "rb") as f:
                    found[rel] = (f.read(), bool(st.st_mode & 0o100), int(st.st_mtime))
    return found


def make_product(root):
    files = {
        "tazel": os.urandom(1000) + b"program " * 20000,  # executable
        "uninst": b"\x7fELF uninstaller" * 3000,
        "readme.txt": b"read me\n",
        "data/empty.dat": b"",
        "data/random.bin": os.urandom(70000),  # stored: it does not shrink
        "data/deep/er/\u6cf0\u6cfd.txt": "\u6587\u5b57\n".encode("utf-8") * 500,
        "lib/large.txt": b"the installer extracts this line again and again\n" * 60000,
    }
    for name, data in files.items():
        path = os.path.join(root, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)
        os.chmod(path, 0o755 if name in ("tazel", "uninst") else 0o644)
    os.makedirs(os.path.join(root, "logs"))  # an empty folder
    for i, (base, dirs, names) in enumerate(sorted(os.walk(root))):
        for name in sorted(dirs + names):
            os.utime(os.path.join(base, name), (1700000000 + i * 3600, 1700000000 + i * 3600))


def product_bytes(product, info):
    """The bytes of the item `info` in the folder it was packed from."""
    if info.is_dir():
        return b""
    with open(os.path.join(product, *info.filename.split("/")), "rb") as f:
        return f.read()


def main():
    extract_tool = sys.argv[1]
    work = tempfile.mkdtemp(prefix="make-package-test.")
    try:
        product = os.path.join(work, "product")
        make_product(product)
        expected = tree(product)
        for method in ("zstd", "deflate"):
            out = os.path.join(work, method + ".zip")
            result = pack(product, out, "--method", method, "--level", "3" if method == "zstd" else "6")
            check(result.returncode == 0, f"{method}: packs ({result.stderr.strip()})")
            again = os.path.join(work, method + "-again.zip")
            pack(product, again, "--method", method, "--level", "3" if method == "zstd" else "6", "--jobs", "1")
            with open(out, "rb") as a, open(again, "rb") as b:
                check(a.read() == b.read(), f"{method}: the same folder gives the same bytes")
            with zipfile.ZipFile(out) as z:
                names = [i.filename for i in z.infolist()]
                methods = {i.filename: i.compress_type for i in z.infolist()}
                flags = {i.flag_bits & 0x800 for i in z.infolist()}
            check(names == sorted(names, key=lambda n: n.split("/")), f"{method}: entries in name order")
            check("logs/" in names and "data/" not in names, f"{method}: only empty folders are entries")
            check(flags == {0x800}, f"{method}: every name says UTF-8")
            check(methods["data/random.bin"] == 0 and methods["data/empty.dat"] == 0,
                  f"{method}: what does not shrink is stored")
            check(methods["lib/large.txt"] == (93 if method == "zstd" else 8), f"{method}: the method asked for")
            # The entries file publishing makes: one line per item, in
            # package order, each span reaching the next item's header.
            lines = sign_package.entries_text(out).decode().split("\n")
            check(lines[0] == "tazel-package-entries 1" and lines[-1] == "", f"{method}: entries header")
            with zipfile.ZipFile(out) as z:
                infos = sorted(z.infolist(), key=lambda i: i.header_offset)
                listed = [line.split(" ", 11) for line in lines[1:-1]]
                check(len(listed) == len(infos), f"{method}: an entries line per item")
                ends = [i.header_offset for i in infos[1:]] + [z.start_dir]
                for info, fields, end in zip(infos, listed, ends):
                    check(fields[11] == info.filename and fields[10] != "-" and int(fields[0]) == info.header_offset
                          and int(fields[0]) + int(fields[1]) == end
                          and int(fields[2]) == info.compress_type and int(fields[3], 16) == info.CRC
                          and int(fields[4]) == info.compress_size and int(fields[5]) == info.file_size
                          and fields[6] == hashlib.sha256(product_bytes(product, info)).hexdigest(),
                          f"{method}: the entries line of {info.filename}")
            inst = os.path.join(work, "inst-" + method)
            os.makedirs(inst)
            run = subprocess.run([extract_tool, out, inst + os.sep], capture_output=True, text=True)
            check(run.returncode == 0, f"{method}: the installer extracts it ({run.stdout.strip()} {run.stderr.strip()})")
            got = tree(inst)
            for name, (data, executable, mtime) in expected.items():
                if data == "dir":
                    check(got.get(name, ("",))[0] == "dir", f"{method}: folder {name}")
                    continue
                g = got.get(name)
                check(g is not None and g[0] == data, f"{method}: content of {name}")
                check(g is not None and g[1] == executable, f"{method}: executable bit of {name}")
                check(g is not None and g[2] == mtime, f"{method}: time of {name}")

        # Refused names, each alone beside a good file: nothing is written.
        refused = ["aux.txt", "con", "COM1.log", "ends.", "ends ", "...", "a:b", "a|b", "q?", "back\\slash",
                   "tab\there"]
        for name in refused:
            folder = os.path.join(work, "bad")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(os.path.join(folder, "sub"))
            with open(os.path.join(folder, "good.txt"), "w") as f:
                f.write("good")
            with open(os.path.join(folder, "sub", name), "w") as f:
                f.write("bad")
            out = os.path.join(work, "bad.zip")
            result = pack(folder, out)
            check(result.returncode == 1 and not os.path.exists(out) and "sub/" in result.stderr,
                  f"refuses {name!r} ({result.stderr.strip()})")
        # Names that differ only in case, and a link.
        for case in ("case", "link"):
            folder = os.path.join(work, "bad")
            shutil.rmtree(folder, ignore_errors=True)
            os.makedirs(folder)
            with open(os.path.join(folder, "Readme.txt"), "w") as f:
                f.write("a")
            if case == "case":
                with open(os.path.join(folder, "README.TXT"), "w") as f:
                    f.write("b")
            else:
                os.symlink("Readme.txt", os.path.join(folder, "link.txt"))
            out = os.path.join(work, "bad.zip")
            result = pack(folder, out)
            check(result.returncode == 1 and not os.path.exists(out), f"refuses {case}")
    finally:
        shutil.rmtree(work)
    print("%d failures" % len(failures))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
