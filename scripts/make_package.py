#!/usr/bin/env python3
"""Packs a product folder into a package archive the installer takes.

    make_package.py FOLDER OUT.zip [--method zstd|deflate] [--level N] [--jobs N]

What FOLDER holds lands at the archive's root, as the install folder will
hold it: every file below it, in name order, and each empty folder (the
others come with their files' paths). Each entry keeps its modification time (the DOS time, in
UTC, and the extended timestamp field) and, on a Unix host, whether it is
executable (mode 755, otherwise 644, in the external attributes' high half,
made by Unix). Names are UTF-8 (and say so: flag bit 11). Entries, offsets
and the directory take zip64 records where 32 bits do not hold them.

Methods (docs/releases.md says which to choose):
  deflate  (the default) raw deflate, level 1-9, default 6;
  zstd     Zstandard (ZIP method 93), level 1-22, default 22, one frame per
           entry with its content size and no checksum (the entry's CRC-32
           covers it), the window at most 8 MiB: what the installer's
           decoder accepts; a large file gets the smallest of 8 MiB,
           1 MiB and 128 KiB that costs at most 0.05 % (or 32 bytes) more, as
           decoding holds a window's worth of memory.
Either way an entry that would not shrink is stored, and an empty file is
stored. The same folder (names, contents, times, modes) always gives the
same bytes: nothing of the machine, the clock or the order the folder is
listed in reaches the archive, and the entries are compressed in parallel
(--jobs, default: the machine's processors) with the same outcome.

Refused, with a message and exit status 1, before anything is written:
names the installer would refuse or change (see install/archive/item_name.h: a
Windows device name such as "aux.txt", a component ending in a dot or a
blank or made of dots and blanks only, the characters < > : " | ? * and \\,
control characters, bytes that are not UTF-8), two names that differ only
in case (they are one file on Windows), and links or other special files
(a package holds files and folders only).

The zstd method needs libzstd (Debian's libzstd1, which libzstd-dev pulls
in), loaded through ctypes: no Python module beyond the standard library.
"""
import argparse
import concurrent.futures
import ctypes
import ctypes.util
import os
import shutil
import stat
import struct
import sys
import tempfile
import time
import zlib

METHOD_STORED, METHOD_DEFLATED, METHOD_ZSTD = 0, 8, 93
MAX_ZSTD_WINDOW_LOG = 23  # install/archive/item_decoder.h: kMaxZstdWindow
ZIP64_LIMIT = 0xFFFFFFFF
CHUNK = 1 << 20

DEVICE_NAMES = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"}
BAD_CHARACTERS = set('<>:"|?*\\/')


class Refused(Exception):
    pass


# --- names -----------------------------------------------------------------

def is_device_name(component):
    base = component.split(".", 1)[0].rstrip(" ")
    upper = "".join(c.upper() if "a" <= c <= "z" else c for c in base)
    if upper in DEVICE_NAMES:
        return True
    return (len(upper) == 4 and upper[:3] in ("COM", "LPT")
            and (upper[3] in "123456789" or upper[3] in "\u00b9\u00b2\u00b3"))


def check_component(component, path):
    """Why the installer would refuse or change a name of this component, or None."""
    try:
        component.encode("utf-8")
    except UnicodeEncodeError:
        return "%r: not UTF-8" % path
    if component.strip(". ") == "":
        return "%r: a name of dots and blanks only" % path
    for c in component:
        if ord(c) < 0x20 or ord(c) == 0x7F or c in BAD_CHARACTERS:
            return "%r: the character %r" % (path, c)
    if component[-1] in ". ":
        return "%r: a name ending in a dot or a blank" % path
    if is_device_name(component):
        return "%r: a Windows device name" % path
    return None


# --- the folder --------------------------------------------------------------

class Item:
    def __init__(self, name, path, folder, st):
        self.name = name  # archive name, '/' separated, a folder's ending in '/'
        self.path = path
        self.folder = folder
        self.size = 0 if folder else st.st_size
        self.mtime = int(st.st_mtime)
        executable = folder or (os.name == "posix" and st.st_mode & 0o111)
        self.mode = (stat.S_IFDIR if folder else stat.S_IFREG) | (0o755 if executable else 0o644)


def collect(folder):
    items, problems, seen = [], [], {}

    def walk(directory, prefix):
        try:
            names = sorted(os.listdir(directory))
        except OSError as e:
            problems.append("%s: %s" % (directory, e.strerror))
            return
        for entry in names:
            path = os.path.join(directory, entry)
            relative = prefix + entry
            why = check_component(entry, relative)
            if why:
                problems.append(why)
                continue
            st = os.lstat(path)
            if not (stat.S_ISREG(st.st_mode) or stat.S_ISDIR(st.st_mode)):
                problems.append("%r: a link or special file" % relative)
                continue
            key = relative.casefold()
            if key in seen:
                problems.append("%r and %r: names that differ only in case" % (seen[key], relative))
                continue
            seen[key] = relative
            if stat.S_ISDIR(st.st_mode):
                # A folder is an entry of its own only when it is empty:
                # the installer makes the folders of every file's path.
                before = len(items)
                walk(path, relative + "/")
                if len(items) == before:
                    items.append(Item(relative + "/", path, True, st))
            else:
                items.append(Item(relative, path, False, st))

    if not os.path.isdir(folder):
        raise Refused("%s is not a folder" % folder)
    walk(folder, "")
    if problems:
        raise Refused("refused:\n  " + "\n  ".join(problems))
    return items


# --- compression -------------------------------------------------------------

class ZstdBuffer(ctypes.Structure):
    _fields_ = [("ptr", ctypes.c_void_p), ("size", ctypes.c_size_t), ("pos", ctypes.c_size_t)]


class ZstdParameters(ctypes.Structure):
    _fields_ = [(n, ctypes.c_uint) for n in
                ("windowLog", "chainLog", "hashLog", "searchLog", "minMatch", "targetLength", "strategy")]


_zstd = None


def zstd_library():
    global _zstd
    if _zstd is None:
        name = ctypes.util.find_library("zstd") or "libzstd.so.1"
        try:
            lib = ctypes.CDLL(name)
        except OSError:
            raise Refused("the zstd method needs libzstd (Debian: libzstd1)")
        lib.ZSTD_createCCtx.restype = ctypes.c_void_p
        lib.ZSTD_freeCCtx.argtypes = [ctypes.c_void_p]
        lib.ZSTD_CCtx_setParameter.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int]
        lib.ZSTD_CCtx_setParameter.restype = ctypes.c_size_t
        lib.ZSTD_CCtx_setPledgedSrcSize.argtypes = [ctypes.c_void_p, ctypes.c_ulonglong]
        lib.ZSTD_CCtx_setPledgedSrcSize.restype = ctypes.c_size_t
        lib.ZSTD_compressStream2.argtypes = [ctypes.c_void_p, ctypes.POINTER(ZstdBuffer),
                                             ctypes.POINTER(ZstdBuffer), ctypes.c_int]
        lib.ZSTD_compressStream2.restype = ctypes.c_size_t
        lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
        lib.ZSTD_getCParams.argtypes = [ctypes.c_int, ctypes.c_ulonglong, ctypes.c_size_t]
        lib.ZSTD_getCParams.restype = ZstdParameters
        _zstd = lib
    return _zstd


# ZSTD_cParameter and ZSTD_EndDirective values of the stable interface.
ZSTD_C_LEVEL, ZSTD_C_WINDOW_LOG = 100, 101
ZSTD_C_CONTENT_SIZE, ZSTD_C_CHECKSUM, ZSTD_C_DICT_ID = 200, 201, 202
ZSTD_E_CONTINUE, ZSTD_E_END = 0, 2


def zstd_compress(path, size, level, out, window_log=MAX_ZSTD_WINDOW_LOG):
    lib = zstd_library()
    cctx = lib.ZSTD_createCCtx()
    try:
        def setp(param, value):
            if lib.ZSTD_isError(lib.ZSTD_CCtx_setParameter(cctx, param, value)):
                raise Refused("libzstd refused parameter %d = %d" % (param, value))
        setp(ZSTD_C_LEVEL, level)
        if lib.ZSTD_getCParams(level, size, 0).windowLog > window_log:
            setp(ZSTD_C_WINDOW_LOG, window_log)
        setp(ZSTD_C_CONTENT_SIZE, 1)
        setp(ZSTD_C_CHECKSUM, 0)
        setp(ZSTD_C_DICT_ID, 0)
        lib.ZSTD_CCtx_setPledgedSrcSize(cctx, size)
        crc = 0
        dst = ctypes.create_string_buffer(CHUNK + (CHUNK >> 7) + 1024)
        with open(path, "rb") as f:
            left = size
            while True:
                data = f.read(min(CHUNK, left)) if left else b""
                left -= len(data)
                crc = zlib.crc32(data, crc)
                src = ctypes.create_string_buffer(data, len(data))
                inb = ZstdBuffer(ctypes.addressof(src), len(data), 0)
                mode = ZSTD_E_END if left == 0 else ZSTD_E_CONTINUE
                while True:
                    outb = ZstdBuffer(ctypes.addressof(dst), len(dst), 0)
                    rc = lib.ZSTD_compressStream2(cctx, ctypes.byref(outb), ctypes.byref(inb), mode)
                    if lib.ZSTD_isError(rc):
                        raise Refused("%s: libzstd failed" % path)
                    out.write(dst.raw[:outb.pos])
                    if (mode == ZSTD_E_END and rc == 0) or (mode == ZSTD_E_CONTINUE and inb.pos == inb.size):
                        break
                if mode == ZSTD_E_END:
                    break
            if f.tell() != size or f.read(1):
                raise Refused("%s changed while it was packed" % path)
        return crc
    finally:
        lib.ZSTD_freeCCtx(cctx)


# Smaller windows tried for a large file, largest first: decoding needs
# memory of the window's size, so a window that saves next to nothing
# (WINDOW_SLACK of the bytes or less) is not worth what it costs at every
# install.
SMALLER_WINDOW_LOGS = (20, 17)
WINDOW_SLACK = 2000  # 0.05 %
WINDOW_SLACK_BYTES = 32  # what a frame of a few hundred bytes may differ by


def zstd_compress_window(path, size, level, out):
    crc = zstd_compress(path, size, level, out)
    best = out.tell()
    for window_log in SMALLER_WINDOW_LOGS:
        if size <= 1 << window_log or lib_window_log(level, size) <= window_log:
            continue
        with tempfile.TemporaryFile(dir=os.path.dirname(out.name)) as trial:
            zstd_compress(path, size, level, trial, window_log)
            if trial.tell() > best + max(best // WINDOW_SLACK, WINDOW_SLACK_BYTES):
                break
            out.seek(0)
            out.truncate()
            trial.seek(0)
            shutil.copyfileobj(trial, out)
    return crc


def lib_window_log(level, size):
    return zstd_library().ZSTD_getCParams(level, size, 0).windowLog


def copy_through(path, size, out, transform=lambda data: data):
    """Writes the file's bytes to `out` through `transform`; its CRC-32. A
    file whose size is not the one listed changed while it was packed."""
    crc = 0
    with open(path, "rb") as f:
        while True:
            data = f.read(CHUNK)
            if not data:
                break
            crc = zlib.crc32(data, crc)
            out.write(transform(data))
        if f.tell() != size:
            raise Refused("%s changed while it was packed" % path)
    return crc


def deflate_compress(path, size, level, out):
    compressor = zlib.compressobj(level, zlib.DEFLATED, -15)
    crc = copy_through(path, size, out, compressor.compress)
    out.write(compressor.flush())
    return crc


def store(path, size, out):
    return copy_through(path, size, out)


def compress_job(args):
    """(method, crc, file of the entry's data) for one file; the file is
    named so that the parent process can read it (and removes it)."""
    path, size, method, level, scratch = args
    with tempfile.NamedTemporaryFile(dir=scratch, delete=False) as out:
        if size > 0:
            crc = (zstd_compress_window if method == METHOD_ZSTD else deflate_compress)(path, size, level, out)
            if out.tell() < size:
                return method, crc, out.name
            out.seek(0)
            out.truncate()
        return METHOD_STORED, store(path, size, out), out.name


# --- the archive -------------------------------------------------------------

def dos_time(mtime):
    t = time.gmtime(max(mtime, 315532800))  # 1980-01-01, the DOS epoch
    if t.tm_year > 2107:
        t = time.gmtime(4354819198)
    return ((t.tm_year - 1980) << 25 | t.tm_mon << 21 | t.tm_mday << 16
            | t.tm_hour << 11 | t.tm_min << 5 | t.tm_sec // 2)


def timestamp_extra(mtime):
    mtime = min(max(mtime, -(1 << 31)), (1 << 31) - 1)
    return struct.pack("<HHBi", 0x5455, 5, 1, mtime)


def write_archive(items, out_path, method, level, jobs):
    scratch = tempfile.mkdtemp(prefix="make_package.", dir=os.path.dirname(os.path.abspath(out_path)))
    tmp_out = out_path + ".tmp"
    central = []
    try:
        files = [i for i in items if not i.folder]
        work = [(i.path, i.size, method, level, scratch) for i in files]
        if jobs > 1 and len(work) > 1:
            with concurrent.futures.ProcessPoolExecutor(max_workers=jobs) as pool:
                results = list(pool.map(compress_job, work, chunksize=1))
        else:
            results = [compress_job(w) for w in work]
        by_name = {i.name: r for i, r in zip(files, results)}
        with open(tmp_out, "wb") as out:
            for item in items:
                if item.folder:
                    m, crc, data_path, csize = METHOD_STORED, 0, None, 0
                else:
                    m, crc, data_path = by_name[item.name]
                    csize = os.path.getsize(data_path)
                offset = out.tell()
                name = item.name.encode("utf-8")
                zip64 = item.size >= ZIP64_LIMIT or csize >= ZIP64_LIMIT
                version = 45 if zip64 else 63 if m == METHOD_ZSTD else 20 if m == METHOD_DEFLATED or item.folder else 10
                flags = 0x0800
                dtime = dos_time(item.mtime)
                extra = timestamp_extra(item.mtime)
                if zip64:
                    extra = struct.pack("<HHQQ", 1, 16, item.size, csize) + extra
                size32 = ZIP64_LIMIT if zip64 else item.size
                csize32 = ZIP64_LIMIT if zip64 else csize
                out.write(struct.pack("<IHHHIIIIHH", 0x04034B50, version, flags, m, dtime, crc,
                                      csize32, size32, len(name), len(extra)))
                out.write(name)
                out.write(extra)
                if data_path:
                    with open(data_path, "rb") as f:
                        while True:
                            data = f.read(CHUNK)
                            if not data:
                                break
                            out.write(data)
                    os.remove(data_path)
                central.append((item, m, crc, csize, offset, version, flags, dtime))
            directory_offset = out.tell()
            for item, m, crc, csize, offset, version, flags, dtime in central:
                name = item.name.encode("utf-8")
                z64 = b""
                size32, csize32, offset32 = item.size, csize, offset
                if item.size >= ZIP64_LIMIT:
                    z64 += struct.pack("<Q", item.size)
                    size32 = ZIP64_LIMIT
                if csize >= ZIP64_LIMIT:
                    z64 += struct.pack("<Q", csize)
                    csize32 = ZIP64_LIMIT
                if offset >= ZIP64_LIMIT:
                    z64 += struct.pack("<Q", offset)
                    offset32 = ZIP64_LIMIT
                extra = (struct.pack("<HH", 1, len(z64)) + z64 if z64 else b"") + timestamp_extra(item.mtime)
                if z64:
                    version = 45
                attributes = (item.mode << 16) | (0x10 if item.folder else 0)
                out.write(struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 3 << 8 | 63, version, flags, m, dtime,
                                      crc, csize32, size32, len(name), len(extra), 0, 0, 0, attributes,
                                      offset32))
                out.write(name)
                out.write(extra)
            directory_end = out.tell()
            count = len(central)
            size = directory_end - directory_offset
            if count >= 0xFFFF or size >= ZIP64_LIMIT or directory_offset >= ZIP64_LIMIT:
                out.write(struct.pack("<IQHHIIQQQQ", 0x06064B50, 44, 3 << 8 | 63, 45, 0, 0, count, count,
                                      size, directory_offset))
                out.write(struct.pack("<IIQI", 0x07064B50, 0, directory_end, 1))
                out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, min(count, 0xFFFF), min(count, 0xFFFF),
                                      min(size, ZIP64_LIMIT), min(directory_offset, ZIP64_LIMIT), 0))
            else:
                out.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, count, count, size, directory_offset, 0))
        os.replace(tmp_out, out_path)
    finally:
        if os.path.exists(tmp_out):
            os.remove(tmp_out)
        for name in os.listdir(scratch):
            os.remove(os.path.join(scratch, name))
        os.rmdir(scratch)


def main():
    parser = argparse.ArgumentParser(description="Packs a product folder into an installer package.")
    parser.add_argument("folder")
    parser.add_argument("out")
    parser.add_argument("--method", choices=("zstd", "deflate"), default="deflate")
    parser.add_argument("--level", type=int)
    parser.add_argument("--jobs", type=int, default=os.cpu_count() or 1)
    args = parser.parse_args()
    method = METHOD_ZSTD if args.method == "zstd" else METHOD_DEFLATED
    level = args.level if args.level is not None else (22 if method == METHOD_ZSTD else 6)
    if not (1 <= level <= (22 if method == METHOD_ZSTD else 9)):
        parser.error("--level %d is out of range for %s" % (level, args.method))
    try:
        items = collect(args.folder)
        if method == METHOD_ZSTD:
            zstd_library()
        write_archive(items, args.out, method, level, max(1, args.jobs))
    except Refused as e:
        print("make_package: %s" % e, file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
