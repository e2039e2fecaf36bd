#!/usr/bin/env python3
"""Signs the product package for installers whose profile names a key.

    sign_package.py keygen KEY.pem      new Ed25519 key pair; prints the public key
    sign_package.py public KEY.pem      prints the public key of KEY.pem
    sign_package.py sign KEY.pem PACKAGE [SIGNATURE]
                                        writes the signature (default PACKAGE.sig)
    sign_package.py verify PUBLIC_HEX PACKAGE [SIGNATURE]
                                        exit 0 when the signature is good

The public key is printed as the profile's package_public_key wants it: the
32 raw key bytes in 64 hex digits. KEY.pem holds the private key (PKCS#8
PEM, readable by its owner only); keep it off the build machines that do
not sign and out of the repository.

The signature file is exactly 64 bytes: the raw Ed25519 signature of
"installer-package-signature-v1", a NUL byte and the package's SHA-512
digest (the installer checks the same message, install/package_signature.h).
Publish it beside the package, at the package URL with ".sig" appended, and
sign again whenever the package changes.

Uses the openssl command (OpenSSL 3) for the Ed25519 operations.
"""
import hashlib
import os
import subprocess
import sys
import tempfile

PREFIX = b"installer-package-signature-v1\0"
SIGNATURE_SIZE = 64
# DER of an Ed25519 SubjectPublicKeyInfo before its 32 key bytes.
SPKI_PREFIX = bytes.fromhex("302a300506032b6570032100")


def signed_message(package):
    digest = hashlib.sha512()
    with open(package, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            digest.update(block)
    return PREFIX + digest.digest()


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


def sign(key_file, package):
    """The 64 signature bytes of `package` by the private key in key_file."""
    signature = _in_scratch({"message": signed_message(package)}, lambda p: openssl(
        "pkeyutl", "-sign", "-rawin", "-inkey", key_file, "-in", p["message"]))
    if len(signature) != SIGNATURE_SIZE:
        raise SystemExit(f"{key_file}: not an Ed25519 key")
    return signature


def verify(public_hex, package, signature):
    key = bytes.fromhex(public_hex)
    if len(key) != 32 or len(signature) != SIGNATURE_SIZE:
        return False
    files = {"key.der": SPKI_PREFIX + key, "message": signed_message(package),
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
    elif argv[:1] == ["sign"] and len(argv) in (3, 4):
        target = argv[3] if len(argv) == 4 else argv[2] + ".sig"
        signature = sign(argv[1], argv[2])
        with open(target, "wb") as f:
            f.write(signature)
    elif argv[:1] == ["verify"] and len(argv) in (3, 4):
        with open(argv[3] if len(argv) == 4 else argv[2] + ".sig", "rb") as f:
            signature = f.read()
        if not verify(argv[1], argv[2], signature):
            print("signature: BAD", file=sys.stderr)
            return 1
        print("signature: good")
    else:
        print(__doc__, file=sys.stderr)
        return 2
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
