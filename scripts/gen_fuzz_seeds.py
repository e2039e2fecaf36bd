#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets.

    gen_fuzz_seeds.py OUT_DIR SKIN_ZIP THEMES_DIR

One folder per target under OUT_DIR: archives with ordinary and hostile
names, zip64 records and overlapping entries; the program's own skin
package and its XML layouts; identity values for the statistics query;
INI texts. Rewritten whole on every run.
"""
import io
import os
import shutil
import struct
import sys
import zipfile
import zlib


def write(folder, name, data):
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


def zip_bytes(entries, compression=zipfile.ZIP_DEFLATED, zip64=False):
    buf = io.BytesIO()
    with zipfile.ZipFile(buf, "w", compression) as z:
        for name, data, mode in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 1, 12, 0, 0))
            info.compress_type = compression
            if mode is not None:
                info.create_system = 3
                info.external_attr = mode << 16
            with z.open(info, "w", force_zip64=zip64) as f:
                f.write(data)
    return buf.getvalue()


def overlapping_zip(copies):
    """One local header and data, many central entries pointing at it."""
    data = b"overlap " * 512
    body = zlib.compress(data, 9)[2:-4]
    crc = zlib.crc32(data)
    name = b"kernel"
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 8, 0, 0x21, crc, len(body), len(data),
                        len(name), 0) + name + body
    central = b""
    for i in range(copies):
        n = b"copy%d" % i
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 20, 0, 8, 0, 0x21, crc,
                               len(body), len(data), len(n), 0, 0, 0, 0, 0, 0) + n
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, copies, copies, len(central), len(local), 0)
    return local + central + end


def zstd_raw_frame(content, declared=True, dict_id=0):
    """A Zstandard frame of raw blocks, made by hand (no compressor)."""
    descriptor = (0xC0 if declared else 0) | (3 if dict_id else 0)
    frame = struct.pack("<IBB", 0xFD2FB528, descriptor, (20 - 10) << 3)
    if dict_id:
        frame += struct.pack("<I", dict_id)
    if declared:
        frame += struct.pack("<Q", len(content))
    at = 0
    while True:
        piece = content[at:at + 65536]
        at += len(piece)
        last = at >= len(content)
        header = (1 if last else 0) | (len(piece) << 3)
        frame += struct.pack("<I", header)[:3] + piece
        if last:
            return frame


def zstd_zip(entries):
    """A package of Zstandard items (method 93): (name, content, data)."""
    local, central = b"", b""
    for name, content, data in entries:
        name = name.encode("utf-8")
        crc = zlib.crc32(content)
        offset = len(local)
        local += struct.pack("<IHHHIIIIHH", 0x04034B50, 63, 0x800, 93, 0x58A16000, crc, len(data),
                             len(content), len(name), 0) + name + data
        central += struct.pack("<IHHHHIIIIHHHHHII", 0x02014B50, 3 << 8 | 63, 63, 0x800, 93, 0x58A16000,
                               crc, len(data), len(content), len(name), 0, 0, 0, 0, 0o100644 << 16,
                               offset) + name
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(local), 0)
    return local + central + end


def zip_seeds(out):
    text = b"the installer extracts this line again and again\n" * 40
    write(out, "plain.zip", zip_bytes([("tazel", b"\x7fELF program", 0o100755),
                                       ("data/", b"", 0o40755),
                                       ("data/readme.txt", text, 0o100644),
                                       ("empty.dat", b"", None)]))
    write(out, "stored.zip", zip_bytes([("a.txt", b"a", None), ("b/c.txt", text, None)],
                                       zipfile.ZIP_STORED))
    write(out, "zip64.zip", zip_bytes([("big.bin", text, None), ("x", b"x", None)], zip64=True))
    write(out, "hostile.zip", zip_bytes([("../escape.txt", b"e", None),
                                         ("C:\\windows\\win.ini", b"w", None),
                                         ("a/../../b.txt", b"b", None),
                                         ("\u6cf0\u6cfd/\u6587.txt", b"c", None),
                                         ("link", b"../outside", 0o120777),
                                         ("link/through.txt", b"t", None),
                                         ("dir", b"file first", None),
                                         ("dir/", b"", 0o40755)]))
    write(out, "overlap.zip", overlapping_zip(8))
    write(out, "empty.zip", struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 0, 0, 0, 0, 0))
    # Zstandard items: frames one after the other with a skippable one
    # between, a frame of compressed blocks (`zstd -19` of 40 text lines),
    # an undeclared size, an empty item and a frame needing a dictionary.
    lines = b"".join(b"line %d of the item, said again and again\n" % (i * 7 % 13) for i in range(40))
    compressed = bytes.fromhex(
        "28b52ffd607105bd020012830b1290cf01981915d8a0bb33061b62e062ec333ae76bbee54bd4488b80e4cb66c75fcdf4"
        "21b2da67afbecd8b33d9300fa030eef5ff0c50d384a51b566cf803f292652d2759d6f291e5d2e5e5e5e55a58084c332603")
    skippable = struct.pack("<II", 0x184D2A5A, 3) + b"xyz"
    write(out, "zstd.zip", zstd_zip([
        ("tazel", text + text, zstd_raw_frame(text) + skippable + zstd_raw_frame(text, declared=False)),
        ("data/lines.txt", lines, compressed),
        ("empty.dat", b"", b""),
        ("dict.bin", b"dd", zstd_raw_frame(b"dd", dict_id=7))]))


def item_name_seeds(out):
    for i, name in enumerate(["a.txt", "../b.txt", "a/../b.txt", "C:\\b.txt", "\\\\server\\share\\f",
                              "//x//y", "dir/", "..", ". ./x", "c:c:..\\..\\z", "....//....//etc",
                              "\u6cf0\u6cfd/\u6587.txt"]):
        write(out, "name%02d" % i, name.encode("utf-8"))


def skin_seeds(package_out, xml_out, skin_zip, themes):
    if os.path.exists(skin_zip):
        shutil.copyfile(skin_zip, os.path.join(package_out, "skin.zip"))
    for root, _, files in os.walk(themes):
        for name in sorted(files):
            if name.endswith(".xml"):
                rel = os.path.relpath(os.path.join(root, name), themes).replace(os.sep, "_")
                shutil.copyfile(os.path.join(root, name), os.path.join(xml_out, rel))
    small = [("themes/default/global.xml",
              b'<?xml version="1.0" encoding="utf-8"?><Global><Font id="f" name="system" '
              b'size="14" default="true"/><TextColor name="white" value="#ffffffff"/></Global>',
              None)]
    write(package_out, "small.zip", zip_bytes(small))
    write(package_out, "small-stored.zip", zip_bytes(small, zipfile.ZIP_STORED))
    write(xml_out, "values.xml",
          b'<Window size="628,428" caption="0,0,0,40" roundcorner="6,6">'
          b'<Button pos="10,10,80,30" normalimage="file=\'a.png\' source=\'0,0,70,20\' '
          b'corner=\'2,2,2,2\' fade=\'200\'" textcolor="#FF112233" visible="true" '
          b'width="50%" text="&lt;&amp;&gt;" /></Window>')


def stat_seeds(out):
    # Byte strings the target splits into identity values.
    for i, raw in enumerate([b"\x200123456789abcdef0123456789abcdef\x072024.1\x03abc\x05tazel"
                             b"\x07install\x07install\x0212\x00\x00\x00\x00\x65\x8a\x2c\x66"
                             b"SIGNTEXT-17-CHARS",
                             b"\x04a\"b\\\x03#&+\x02%\x01\n\x05\xce\xd2\xb5\xc4x"]):
        write(out, "values%d" % i, raw)


def ini_seeds(out):
    write(out, "record", b"\x04info\x05setup\x0ctazel_12_abc[info]\nInstDt=2024-05-06\n"
                         b"setup=old\n[uinfo]\nmid=0123\n")
    write(out, "crlf", b"\x05uinfo\x03pos\x0212; note\r\n[INFO]\r\n SETUP = x\r\n")
    write(out, "bom", b"\x04info\x01a\x01b\xef\xbb\xbf[info]\na=1\n\n[other]\nb=2")


def release_manifest_seeds(out):
    # Two versions (each ended by a backslash and another byte), 64
    # signature bytes, then the manifest.
    manifest = (b"product=tazel\nversion=2024.102.1708.20\nsize=48213377\n"
                b"sha512=" + b"0123456789abcdef" * 8 + b"\nplatform=linux\n"
                b"expires=2027-02-01T00:00:00Z\n")
    write(out, "manifest", b"2024.10.0.0\\x2024.9.5.1\\x" + b"\x01" * 64 + manifest)
    write(out, "crlf", b"1.2\\x1.2.0\\x" + b"\x00" * 64 + manifest.replace(b"\n", b"\r\n")
          + b"extra=ignored\r\n")


def main():
    out, skin_zip, themes = sys.argv[1:4]
    shutil.rmtree(out, ignore_errors=True)
    folders = {n: os.path.join(out, n) for n in ["zip_extract_fuzz", "item_name_fuzz",
                                                  "skin_package_fuzz", "skin_xml_fuzz",
                                                  "stat_query_fuzz", "ini_text_fuzz",
                                                  "release_manifest_fuzz"]}
    for folder in folders.values():
        os.makedirs(folder)
    zip_seeds(folders["zip_extract_fuzz"])
    item_name_seeds(folders["item_name_fuzz"])
    skin_seeds(folders["skin_package_fuzz"], folders["skin_xml_fuzz"], skin_zip, themes)
    stat_seeds(folders["stat_query_fuzz"])
    ini_seeds(folders["ini_text_fuzz"])
    release_manifest_seeds(folders["release_manifest_fuzz"])


if __name__ == "__main__":
    main()
