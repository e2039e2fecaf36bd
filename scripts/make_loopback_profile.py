#!/usr/bin/env python3
"""Writes a copy of a product profile whose hosts and resolvers are loopback.

    make_loopback_profile.py BASE_PROFILE OUT_PROFILE --https-port N
        --dns-port M --ca-bundle PATH [--wine] [--package-host NAME]
        [--package-public-key HEX]

The package URL and the statistics endpoint become localhost:N (the
loopback servers' certificate names localhost; --package-host puts another
name of the certificate in the package URL, such as the test host only the
loopback DNS responder knows), every resolver becomes
127.0.0.1:M, and the CA bundle the given file. With --wine the CA bundle is
written as the path a Windows program under Wine opens (Z:\\...).
--package-public-key sets the key the package's signature must verify with
(the loopback servers' publisher key). The branding paths (skin_folder,
license_file, icon) are made absolute, as the copy lives elsewhere. The demo
and the end-to-end tests build the installer with such a profile, so the
real hosts are never contacted.
"""
import argparse
import os
import re

PATH_KEYS = ("skin_folder", "license_file", "icon")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("base")
    parser.add_argument("out")
    parser.add_argument("--https-port", type=int, required=True)
    parser.add_argument("--dns-port", type=int, required=True)
    parser.add_argument("--ca-bundle", required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--package-host", default="localhost")
    parser.add_argument("--package-public-key")
    args = parser.parse_args()
    ca = args.ca_bundle
    if args.wine:
        ca = "Z:" + ca.replace("/", "\\")
    replacements = {
        "package_url": f"https://{args.package_host}:{args.https_port}/dl/tazel/package.zip",
        "stat_host": f"localhost:{args.https_port}",
        "ca_bundle": ca,
        "resolvers": ", ".join([f"127.0.0.1:{args.dns_port}"] * 3),
    }
    if args.package_public_key is not None:
        replacements["package_public_key"] = args.package_public_key
    lines = []
    base_folder = os.path.dirname(os.path.abspath(args.base))
    with open(args.base, encoding="utf-8") as f:
        for line in f:
            m = re.match(r"\s*([a-z0-9_]+)\s*=\s*(.*?)\s*$", line)
            if m and m.group(1) in replacements:
                line = f"{m.group(1)} = {replacements[m.group(1)]}\n"
            elif m and m.group(1) in PATH_KEYS and m.group(2):
                line = f"{m.group(1)} = {os.path.join(base_folder, m.group(2))}\n"
            lines.append(line)
    with open(args.out, "w", encoding="utf-8") as f:
        f.write("# Generated for loopback servers; do not edit.\n")
        f.writelines(lines)


if __name__ == "__main__":
    main()
