#!/usr/bin/env python3
"""Publishes the product package for installers whose profile names a key.

    sign_package.py keygen KEY.pem      new Ed25519 key pair; prints the public key
    sign_package.py public KEY.pem      prints the public key of KEY.pem
    sign_package.py release KEY.pem PACKAGE VERSION PRODUCT --platform windows|linux
                            [--expires 2027-02-01T00:00:00Z]
                                        writes PACKAGE.release and PACKAGE.release.sig
    sign_package.py verify PUBLIC_HEX PACKAGE [PRODUCT]
                                        exit 0 when PACKAGE.release is signed by
                                        the key and describes PACKAGE

The public key is printed as the profile's package_public_key wants it: the
32 raw key bytes in 64 hex digits. KEY.pem holds the private key (PKCS#8
PEM, readable by its owner only); keep it off the build machines that do
not sign and out of the repository.

The release manifest (PACKAGE.release) is one key=value per line: product
(the profile's product_id), version (dot-separated numbers), size (the
package's length in bytes), sha512 (128 lowercase hex digits of the
package), platform (the build the package is for: an installer takes only
its own platform's) and, with --expires, the UTC moment after which
installers refuse the manifest as stale. Its signature (PACKAGE.release.sig)
is exactly 64 bytes: the raw Ed25519 signature of
"installer-release-manifest-v1", a NUL byte and the manifest's bytes (the
installer checks the same message, install/release_manifest.h). Publish both beside the package, at the package
URL with ".release" and ".release.sig" appended, and make them again
whenever the package changes. docs/releases.md has the whole protocol.

Uses the openssl command (OpenSSL 3) for the Ed25519 operations.
"""
import argparse
import datetime
import hashlib
import os
import re
import subprocess
import sys
import tempfile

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


def check_expires(expires):
    """`expires` when it is a real moment in the installer's one form."""
    try:
        moment = datetime.datetime.strptime(expires, EXPIRES)
    except ValueError:
        moment = None
    if moment is None or moment.strftime(EXPIRES) != expires or moment.year < 1970:
        raise SystemExit(f"{expires}: expires is a UTC moment written as 2027-02-01T00:00:00Z")
    return expires


def manifest_lines(product, version, size, sha512, platform, expires=None):
    """The release manifest's bytes from its values; platform None leaves
    the line out (only for tests of installers refusing that)."""
    text = f"product={product}\nversion={version}\nsize={size}\nsha512={sha512}\n"
    if platform is not None:
        text += f"platform={platform}\n"
    if expires:
        text += f"expires={expires}\n"
    return text.encode()


def manifest_text(package, version, product, platform, expires=None):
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
                          platform, expires)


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
        if key in ("product", "version", "size", "sha512", "platform", "expires"):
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
    """Writes PACKAGE.release and PACKAGE.release.sig."""
    manifest = manifest_text(package, version, product, platform, expires)
    signature = sign(key_file, manifest)
    for path, data in ((package + ".release", manifest), (package + ".release.sig", signature)):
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
