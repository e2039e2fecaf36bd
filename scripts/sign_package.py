#!/usr/bin/env python3
"""Publishes the product package for installers whose profile names a key.

    sign_package.py keygen KEY.pem      new Ed25519 key pair; prints the public key
    sign_package.py public KEY.pem      prints the public key of KEY.pem
    sign_package.py release KEY.pem PACKAGE VERSION PRODUCT --platform windows|linux
                            [--expires 2027-02-01T00:00:00Z]
                                        writes PACKAGE.entries, PACKAGE.release and
                                        PACKAGE.release.sig
    sign_package.py verify PUBLIC_HEX PACKAGE [PRODUCT]
                                        exit 0 when PACKAGE.release is signed by
                                        the key and describes PACKAGE (and
                                        PACKAGE.entries, when it names one)

The public key is printed as the profile's package_public_key wants it: the
32 raw key bytes in 64 hex digits. KEY.pem holds the private key (PKCS#8
PEM, readable by its owner only); keep it off the build machines that do
not sign and out of the repository.

The release manifest (PACKAGE.release) is one key=value per line: product
(the profile's product_id), version (dot-separated numbers), size (the
package's length in bytes), sha512 (128 lowercase hex digits of the
package), platform (the build the package is for: an installer takes only
its own platform's) and, with --expires, the UTC moment after which
installers refuse the manifest as stale, and entries (the SHA-512 and
length of PACKAGE.entries, the list of the package's items that lets an
upgrade fetch only the items that changed). Its signature (PACKAGE.release.sig)
is exactly 64 bytes: the raw Ed25519 signature of
"installer-release-manifest-v1", a NUL byte and the manifest's bytes (the
installer checks the same message, install/package/release_manifest.h). Publish both beside the package, at the package
URL with ".release" and ".release.sig" appended, PACKAGE.entries at the
package URL with ".entries" appended (upload it before the manifest), and
make them again whenever the package changes. docs/releases.md has the whole protocol.

Uses the openssl command (OpenSSL 3) for the Ed25519 operations.
"""
import argparse
import ctypes
import ctypes.util
import datetime
import hashlib
import os
import re
import struct
import subprocess
import sys
import tempfile
import zlib

PREFIX = b"installer-release-manifest-v1\0"
SIGNATURE_SIZE = 64
# DER of an Ed25519 SubjectPublicKeyInfo before its 32 key bytes.
SPKI_PREFIX = bytes.fromhex("302a300506032b6570032100")


VERSION = re.compile(r"^[0-9]+(\.[0-9]+)*$")
PLATFORMS = ("windows", "linux")
EXPIRES = "%Y-%m-%dT%H:%M:%SZ"


def package_digest(package):
    digest = hashlib.sha512()
    with open(package, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return digest.hexdigest()


ENTRIES_HEADER = b"tazel-package-entries 1\n"


def _zip64_values(extra, wanted):
    """The zip64 extra field's values for the `wanted` count of markers."""
    at = 0
    while at + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, at)
        if tag == 1:
            return list(struct.unpack_from("<" + "Q" * wanted, extra, at + 4)) if size >= 8 * wanted else None
        at += 4 + size
    return None


def central_directory(data):
    """The package's items as its central directory lists them: dicts of
    name, offset, method, crc, size, compressed, made_by, attributes,
    dos_time; and where the central directory starts."""
    end = data.rfind(b"PK\x05\x06", max(0, len(data) - 65557))
    if end < 0:
        raise SystemExit("the package is not a ZIP archive (no end of central directory)")
    count, cd_size, cd_offset = struct.unpack_from("<HII", data, end + 10)
    if cd_offset == 0xFFFFFFFF or count == 0xFFFF:
        locator = data.rfind(b"PK\x06\x07", 0, end)
        if locator < 0:
            raise SystemExit("zip64 end without its locator")
        (z64,) = struct.unpack_from("<Q", data, locator + 8)
        count, cd_size, cd_offset = struct.unpack_from("<QQQ", data, z64 + 32)
    items, at = [], cd_offset
    for _ in range(count):
        if data[at:at + 4] != b"PK\x01\x02":
            raise SystemExit("damaged central directory")
        (made_by, _need, flags, method, time, date, crc, compressed, size, name_len, extra_len,
         comment_len, _disk, _internal, attributes, offset) = struct.unpack_from(
             "<HHHHHHIIIHHHHHII", data, at + 4)
        name = data[at + 46:at + 46 + name_len]
        extra = data[at + 46 + name_len:at + 46 + name_len + extra_len]
        markers = [v for v in (size, compressed, offset) if v == 0xFFFFFFFF]
        if markers:
            values = _zip64_values(extra, len(markers)) or []
            it = iter(values)
            size = next(it) if size == 0xFFFFFFFF else size
            compressed = next(it) if compressed == 0xFFFFFFFF else compressed
            offset = next(it) if offset == 0xFFFFFFFF else offset
        items.append({"name": name.decode("utf-8", errors="strict"), "offset": offset,
                      "method": method, "crc": crc, "size": size, "compressed": compressed,
                      "flags": flags, "made_by": made_by >> 8, "attributes": attributes,
                      "dos_time": (date << 16) | time})
        at += 46 + name_len + extra_len + comment_len
    return items, cd_offset


def zstd_decompress(raw, size):
    """The Zstandard frames `raw`, which decode to `size` bytes, through
    libzstd (as scripts/make_package.py compresses them)."""
    name = ctypes.util.find_library("zstd") or "libzstd.so.1"
    try:
        lib = ctypes.CDLL(name)
    except OSError:
        raise SystemExit("a Zstandard package needs libzstd (Debian: libzstd1)")
    lib.ZSTD_decompress.argtypes = [ctypes.c_void_p, ctypes.c_size_t, ctypes.c_void_p, ctypes.c_size_t]
    lib.ZSTD_decompress.restype = ctypes.c_size_t
    lib.ZSTD_isError.argtypes = [ctypes.c_size_t]
    out = ctypes.create_string_buffer(max(size, 1))
    got = lib.ZSTD_decompress(out, size, raw, len(raw))
    if lib.ZSTD_isError(got):
        return b""  # the caller's size check refuses it
    return out.raw[:got]


def item_bytes(data, item, check=True):
    """The item's uncompressed bytes (stored, deflated or Zstandard);
    with `check`, refused unless they have the directory's size and CRC."""
    at = item["offset"]
    if data[at:at + 4] != b"PK\x03\x04":
        raise SystemExit(f"{item['name']}: no local header where the directory says")
    name_len, extra_len = struct.unpack_from("<HH", data, at + 26)
    start = at + 30 + name_len + extra_len
    raw = data[start:start + item["compressed"]]
    if item["method"] == 0:
        out = raw
    elif item["method"] == 8:
        out = zlib.decompressobj(-15).decompress(raw)
    elif item["method"] == 93:
        out = zstd_decompress(raw, item["size"])
    else:
        raise SystemExit(f"{item['name']}: method {item['method']} is not one installers take")
    if check and (len(out) != item["size"] or zlib.crc32(out) != item["crc"]):
        raise SystemExit(f"{item['name']}: its bytes are not what the directory says")
    return out


def local_timestamp(data, item):
    """The body of the item's extended timestamp field in its local header
    in hex (what installers set its times from), or "-" when it has none."""
    at = item["offset"]
    name_len, extra_len = struct.unpack_from("<HH", data, at + 26)
    extra = data[at + 30 + name_len:at + 30 + name_len + extra_len]
    pos = 0
    while pos + 4 <= len(extra):
        tag, size = struct.unpack_from("<HH", extra, pos)
        if tag == 0x5455 and size >= 1:
            return extra[pos + 4:pos + 4 + size].hex()
        pos += 4 + size
    return "-"


def entries_text(package, check=True):
    """PACKAGE.entries: a header line, then one line per item in package
    order: local header offset, header+data length (up to the next item's
    header, or the central directory), method, CRC-32, compressed size,
    size, SHA-256 of the
    uncompressed bytes, version-made-by host, external attributes and DOS
    time (hex), the local extended timestamp field's body (hex, "-" for
    none), then the name as stored (the rest of the line). `check`
    False lists a damaged item too (for tests of installers meeting one)."""
    with open(package, "rb") as f:
        data = f.read()
    items, cd_offset = central_directory(data)
    ordered = sorted(items, key=lambda i: i["offset"])
    lines = [ENTRIES_HEADER]
    for n, item in enumerate(ordered):
        end = ordered[n + 1]["offset"] if n + 1 < len(ordered) else cd_offset
        if any(c in item["name"] for c in "\r\n") or not item["name"]:
            raise SystemExit(f"{item['name']!r}: a name the entries file cannot hold")
        digest = hashlib.sha256(item_bytes(data, item, check)).hexdigest()
        lines.append((f"{item['offset']} {end - item['offset']} {item['method']} {item['crc']:08x} "
                      f"{item['compressed']} {item['size']} {digest} {item['made_by']} {item['attributes']:08x} "
                      f"{item['dos_time']:08x} {local_timestamp(data, item)} {item['name']}\n").encode())
    return b"".join(lines)


def check_expires(expires):
    """`expires` when it is a real moment in the installer's one form."""
    try:
        moment = datetime.datetime.strptime(expires, EXPIRES)
    except ValueError:
        moment = None
    if moment is None or moment.strftime(EXPIRES) != expires or moment.year < 1970:
        raise SystemExit(f"{expires}: expires is a UTC moment written as 2027-02-01T00:00:00Z")
    return expires


def manifest_lines(product, version, size, sha512, platform, expires=None, entries=None):
    """The release manifest's bytes from its values; platform None leaves
    the line out (only for tests of installers refusing that); entries is
    the entries file's bytes, or None for a manifest without the line."""
    text = f"product={product}\nversion={version}\nsize={size}\nsha512={sha512}\n"
    if platform is not None:
        text += f"platform={platform}\n"
    if expires:
        text += f"expires={expires}\n"
    if entries is not None:
        text += f"entries={hashlib.sha512(entries).hexdigest()} {len(entries)}\n"
    return text.encode()


def manifest_text(package, version, product, platform, expires=None, entries=None):
    """The release manifest's bytes for the package file."""
    if not VERSION.match(version):
        raise SystemExit(f"{version}: a version is dot-separated decimal numbers")
    if not product or "\n" in product or "\r" in product:
        raise SystemExit("the product is the profile's product_id, on one line")
    if platform not in PLATFORMS:
        raise SystemExit(f"{platform}: the platform is one of {', '.join(PLATFORMS)}")
    if expires:
        check_expires(expires)
    return manifest_lines(product, version, os.path.getsize(package), package_digest(package),
                          platform, expires, entries)


def parse_manifest(data):
    """{key: value} of the known keys, or None when it is not a manifest
    (one of the four required keys missing, a known key twice)."""
    values = {}
    for line in data.decode("utf-8", errors="replace").split("\n"):
        line = line[:-1] if line.endswith("\r") else line
        if not line:
            continue
        if "=" not in line:
            return None
        key, value = line.split("=", 1)
        if key in ("product", "version", "size", "sha512", "platform", "expires", "entries"):
            if key in values:
                return None
            values[key] = value
    required = ("product", "version", "size", "sha512")
    return values if all(k in values for k in required) else None


def openssl(*args, data=None):
    return subprocess.run(["openssl", *args], input=data, check=True,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE).stdout


def public_key(key_file):
    der = openssl("pkey", "-in", key_file, "-pubout", "-outform", "DER")
    if len(der) != len(SPKI_PREFIX) + 32 or not der.startswith(SPKI_PREFIX):
        raise SystemExit(f"{key_file}: not an Ed25519 key")
    return der[len(SPKI_PREFIX):].hex()


def make_key(key_file):
    """Writes a new private key to key_file (owner-only); returns the public key."""
    pem = openssl("genpkey", "-algorithm", "ed25519")
    fd = os.open(key_file, os.O_WRONLY | os.O_CREAT | os.O_TRUNC, 0o600)
    with os.fdopen(fd, "wb") as f:
        f.write(pem)
    return public_key(key_file)


def _in_scratch(files, action):
    """Writes {name: bytes} into a private scratch folder and calls action(paths)."""
    with tempfile.TemporaryDirectory(prefix="sign-package-") as folder:
        paths = {}
        for name, data in files.items():
            paths[name] = os.path.join(folder, name)
            with open(paths[name], "wb") as f:
                f.write(data)
        return action(paths)


def sign(key_file, manifest):
    """The 64 signature bytes of the manifest's bytes by the private key in key_file."""
    signature = _in_scratch({"message": PREFIX + manifest}, lambda p: openssl(
        "pkeyutl", "-sign", "-rawin", "-inkey", key_file, "-in", p["message"]))
    if len(signature) != SIGNATURE_SIZE:
        raise SystemExit(f"{key_file}: not an Ed25519 key")
    return signature


def release(key_file, package, version, product, platform, expires=None):
    """Writes PACKAGE.entries, PACKAGE.release and PACKAGE.release.sig."""
    entries = entries_text(package)
    manifest = manifest_text(package, version, product, platform, expires, entries)
    signature = sign(key_file, manifest)
    for path, data in ((package + ".entries", entries), (package + ".release", manifest),
                       (package + ".release.sig", signature)):
        with open(path, "wb") as f:
            f.write(data)


def verify(public_hex, manifest, signature):
    """Whether `signature` is the key's over the manifest's bytes."""
    key = bytes.fromhex(public_hex)
    if len(key) != 32 or len(signature) != SIGNATURE_SIZE:
        return False
    files = {"key.der": SPKI_PREFIX + key, "message": PREFIX + manifest,
             "signature": signature}
    return _in_scratch(files, lambda p: subprocess.run(
        ["openssl", "pkeyutl", "-verify", "-pubin", "-keyform", "DER", "-inkey", p["key.der"],
         "-rawin", "-in", p["message"], "-sigfile", p["signature"]],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode == 0)


def main(argv):
    if len(argv) == 2 and argv[0] == "keygen":
        print(make_key(argv[1]))
    elif len(argv) == 2 and argv[0] == "public":
        print(public_key(argv[1]))
    elif argv[:1] == ["release"]:
        parser = argparse.ArgumentParser(prog="sign_package.py release")
        parser.add_argument("key")
        parser.add_argument("package")
        parser.add_argument("version")
        parser.add_argument("product")
        parser.add_argument("--platform", required=True, choices=PLATFORMS)
        parser.add_argument("--expires")
        args = parser.parse_args(argv[1:])
        release(args.key, args.package, args.version, args.product, args.platform, args.expires)
    elif argv[:1] == ["verify"] and len(argv) in (3, 4):
        package = argv[2]
        with open(package + ".release", "rb") as f:
            manifest = f.read()
        with open(package + ".release.sig", "rb") as f:
            signature = f.read()
        if not verify(argv[1], manifest, signature):
            print("release manifest: BAD signature", file=sys.stderr)
            return 1
        values = parse_manifest(manifest)
        if (values is None or values["size"] != str(os.path.getsize(package))
                or values["sha512"] != package_digest(package)
                or (len(argv) == 4 and values["product"] != argv[3])):
            print("release manifest: signed, but not this package's", file=sys.stderr)
            return 1
        if "entries" in values:
            try:
                with open(package + ".entries", "rb") as f:
                    entries = f.read()
            except OSError:
                entries = None
            if (entries is None or values["entries"] !=
                    f"{hashlib.sha512(entries).hexdigest()} {len(entries)}"):
                print("release manifest: its entries file is missing or not the one it names",
                      file=sys.stderr)
                return 1
        if values.get("platform") not in PLATFORMS:
            print("release manifest: names no platform installers take", file=sys.stderr)
            return 1
        print(f"release manifest: good ({values['product']} {values['version']} for "
              f"{values['platform']}" + (f", expires {values['expires']}" if "expires" in values
                                         else "") + ")")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
