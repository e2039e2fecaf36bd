#!/usr/bin/env python3
"""The release checks of a Windows executable, as CI runs them.

    signed_executable_test.py OBJDUMP EXE [CHECK_OPTION ...]

A throwaway certificate authority and code-signing certificate are made
for this run only; a copy of EXE is signed with them through
scripts/sign_windows_executable.sh and must pass every check of
scripts/check_windows_executable.py, its signature verified against that
authority (further options go to that script as they are). The same copy with one byte of its code changed after signing
must fail, and so must the signed copy against a size limit one byte
below its own size, and against a "build folder" that is text every PE
file holds: a check that passes anything would be caught here.
"""
import os
import re
import shutil
import subprocess
import sys
import tempfile

SOURCE = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
EXTENSIONS = """[req]
distinguished_name = dn
[dn]
[authority]
basicConstraints = critical,CA:TRUE
keyUsage = critical,keyCertSign
[signer]
basicConstraints = critical,CA:FALSE
keyUsage = critical,digitalSignature
extendedKeyUsage = codeSigning
"""


def run(*command, **kwargs):
    return subprocess.run(command, capture_output=True, text=True, **kwargs)


def make_certificates(folder):
    """Returns (chain, key, authority) PEM paths."""
    config = os.path.join(folder, "openssl.cnf")
    with open(config, "w") as out:
        out.write(EXTENSIONS)
    p = lambda name: os.path.join(folder, name)
    steps = [
        ["req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=Test authority",
         "-config", config, "-extensions", "authority", "-keyout", p("ca.key"), "-out", p("ca.pem")],
        ["req", "-new", "-newkey", "rsa:2048", "-nodes", "-subj", "/CN=Test signer", "-config", config,
         "-keyout", p("signer.key"), "-out", p("signer.csr")],
        ["x509", "-req", "-days", "1", "-in", p("signer.csr"), "-CA", p("ca.pem"), "-CAkey", p("ca.key"),
         "-set_serial", "1", "-extfile", config, "-extensions", "signer", "-out", p("signer.pem")],
    ]
    for step in steps:
        run("openssl", *step, check=True, env=dict(os.environ, OPENSSL_CONF=config))
    with open(p("chain.pem"), "w") as out:
        for name in ("signer.pem", "ca.pem"):
            out.write(open(p(name)).read())
    return p("chain.pem"), p("signer.key"), p("ca.pem")


def code_offset(objdump, exe):
    """File offset of the first byte of the .text section."""
    for line in run(objdump, "-h", exe, check=True).stdout.splitlines():
        fields = line.split()
        if len(fields) >= 6 and fields[1] == ".text":
            return int(fields[5], 16)
    sys.exit(f"{exe}: no .text section")


def main():
    objdump, exe, options = sys.argv[1], sys.argv[2], sys.argv[3:]
    failures = []
    with tempfile.TemporaryDirectory() as folder:
        chain, key, authority = make_certificates(folder)
        signed = os.path.join(folder, os.path.basename(exe))
        shutil.copy(exe, signed)
        sign = run(os.path.join(SOURCE, "scripts", "sign_windows_executable.sh"), signed, chain, key)
        if sign.returncode != 0:
            sys.exit("signing failed:\n" + sign.stdout + sign.stderr)
        check = [sys.executable, os.path.join(SOURCE, "scripts", "check_windows_executable.py"),
                 objdump]
        good = run(*check, signed, "--ca", authority, *options)
        print(good.stdout + good.stderr)
        if good.returncode != 0:
            failures.append("the signed executable fails the checks")

        tampered = signed + ".tampered.exe"
        shutil.copy(signed, tampered)
        with open(tampered, "r+b") as f:
            f.seek(code_offset(objdump, tampered) + 64)
            byte = f.read(1)
            f.seek(-1, os.SEEK_CUR)
            f.write(bytes([byte[0] ^ 0xFF]))
        bad = run(*check, tampered, "--ca", authority)
        if bad.returncode == 0 or "signature does not verify" not in bad.stdout:
            failures.append("an executable changed after signing passes:\n" + bad.stdout)
        # One byte less than the executable's own size must fail the size check.
        size = int(re.search(r"size: ([0-9,]+) bytes", good.stdout).group(1).replace(",", ""))
        small = run(*check, signed, "--max-size", str(size - 1))
        if small.returncode == 0 or "bytes allowed" not in small.stdout:
            failures.append("an executable over the size limit passes:\n" + small.stdout)
        # Text every PE file holds, given as a build folder, must be found.
        named = run(*check, signed, "--build-folder", "This program cannot be run in DOS mode")
        if named.returncode == 0 or "names the build machine's folder" not in named.stdout:
            failures.append("an executable naming a build folder passes:\n" + named.stdout)
    for f in failures:
        print("FAIL: " + f)
    sys.exit(1 if failures else 0)


if __name__ == "__main__":
    main()
