#!/usr/bin/env python3
"""Builds the installer a second time, with a product profile whose hosts,
resolvers and CA bundle are the loopback servers of the end-to-end tests.

  build_e2e_installer.py --source SRC --out DIR --https-port N --dns-port M
      [--wine] [--package-host NAME] [--profile FILE [--own-artwork | --broken-skin]]
      [--target NAME ...] [-D NAME=VALUE ...]

DIR/servers is where the servers keep their state (the CA bundle the
profile names, and the publisher key pair package_key.pem, made here when
missing, whose public key the profile names); DIR/build is the second
build tree. Only the `installer`
target is built (or the --target ones), with two jobs. The -D values
(compilers, toolchain, build type) are passed to the configure step
unchanged so that the second build uses the same toolchain as the first.

--profile is the product profile to start from (default
profiles/tazel.profile). With --own-artwork its folder is copied to
DIR/product and the profile's skin folder made there as a publisher makes
one: the default skin's layouts, and the images scripts/gen_artwork.py
draws from the profile's texts and icon (drawn again only when those
change). --broken-skin instead cuts that skin folder's controls.xml short
and draws nothing: a build that configures (the layout is there) but whose
window cannot load.
"""

import argparse
import glob
import hashlib
import os
import shutil
import subprocess
import sys
import time


def own_artwork(source, profile, out, broken=False):
    """The profile's folder copied to out/product with its skin folder made;
    returns the copy of the profile."""
    product = os.path.join(out, "product")
    os.makedirs(product, exist_ok=True)
    folder = os.path.dirname(os.path.abspath(profile))
    for name in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, name)):
            shutil.copyfile(os.path.join(folder, name), os.path.join(product, name))
    copy = os.path.join(product, os.path.basename(profile))
    sys.path.insert(0, os.path.join(source, "scripts"))
    import gen_profile
    skin_key = next(v for k, v in profile_entries(copy) if k == "skin_folder")
    skin = os.path.join(product, skin_key)
    os.makedirs(skin, exist_ok=True)
    for layout in glob.glob(os.path.join(gen_profile.DEFAULT_SKIN, "*.xml")):
        shutil.copyfile(layout, os.path.join(skin, os.path.basename(layout)))
    if broken:
        with open(os.path.join(skin, "controls.xml"), "r+b") as f:
            f.truncate(len(f.read()) // 2)
        return copy
    generator = os.path.join(source, "scripts", "gen_artwork.py")
    digest = hashlib.sha256()
    for path in (copy, os.path.join(product, "icon.png"), generator):
        if os.path.exists(path):
            with open(path, "rb") as f:
                digest.update(f.read())
    stamp = os.path.join(out, "artwork.stamp")
    if not os.path.exists(stamp) or open(stamp).read() != digest.hexdigest():
        started = time.monotonic()
        subprocess.run(["/usr/bin/python3", generator, "--profile", copy,
                        "--resources", os.path.join(out, "artwork")], check=True)
        print(f"artwork drawn in {time.monotonic() - started:.1f}s", flush=True)
        with open(stamp, "w") as f:
            f.write(digest.hexdigest())
    return copy


def profile_entries(path):
    with open(path, encoding="utf-8") as f:
        for line in f:
            if "=" in line and not line.lstrip().startswith("#"):
                key, value = (part.strip() for part in line.split("=", 1))
                yield key, value


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--source", required=True)
    parser.add_argument("--out", required=True)
    parser.add_argument("--https-port", type=int, required=True)
    parser.add_argument("--dns-port", type=int, required=True)
    parser.add_argument("--wine", action="store_true")
    parser.add_argument("--package-host", default="localhost")
    parser.add_argument("--profile")
    parser.add_argument("--own-artwork", action="store_true")
    parser.add_argument("--broken-skin", action="store_true")
    parser.add_argument("--target", dest="targets", action="append")
    parser.add_argument("-D", dest="defines", action="append", default=[])
    args = parser.parse_args()
    base_profile = args.profile or os.path.join(args.source, "profiles", "tazel.profile")

    out = os.path.abspath(args.out)
    servers = os.path.join(out, "servers")
    build = os.path.join(out, "build")
    os.makedirs(servers, exist_ok=True)
    # A key pair of this build tree's own, kept for later builds so that the
    # profile (and the program) stays the same.
    sys.path.insert(0, os.path.join(args.source, "scripts"))
    import sign_package
    key = os.path.join(servers, "package_key.pem")
    public_key = (sign_package.public_key(key) if os.path.exists(key)
                  else sign_package.make_key(key))
    if args.own_artwork or args.broken_skin:
        base_profile = own_artwork(args.source, base_profile, out, broken=args.broken_skin)
    profile = os.path.join(out, "e2e.profile")
    make_profile = [sys.executable, os.path.join(args.source, "scripts", "make_loopback_profile.py"),
                    base_profile, profile + ".new",
                    "--https-port", str(args.https_port), "--dns-port", str(args.dns_port),
                    "--ca-bundle", os.path.join(servers, "ca.pem"), "--package-host", args.package_host,
                    "--package-public-key", public_key]
    if args.wine:
        make_profile.append("--wine")
    subprocess.run(make_profile, check=True)
    # Rewritten only when it changed, so an unchanged profile rebuilds nothing.
    with open(profile + ".new", encoding="utf-8") as f:
        text = f.read()
    old = None
    if os.path.exists(profile):
        with open(profile, encoding="utf-8") as f:
            old = f.read()
    if old != text:
        os.replace(profile + ".new", profile)
    else:
        os.remove(profile + ".new")

    started = time.monotonic()
    configure = ["cmake", "-S", args.source, "-B", build, f"-DINSTALLER_PROFILE={profile}",
                 "-DINSTALLER_E2E_NESTED=ON"]
    configure += [f"-D{d}" for d in args.defines if d.split("=", 1)[1]]
    # Configuring rewrites the generated profile header, which rebuilds most
    # of the program: configure only a new tree or a changed command line.
    # (The build step configures again by itself when a CMake file or the
    # profile changed.)
    stamp = os.path.join(out, "configure-command.txt")
    command_text = "\n".join(configure)
    done = os.path.exists(os.path.join(build, "CMakeCache.txt")) and os.path.exists(stamp)
    if not done or open(stamp, encoding="utf-8").read() != command_text:
        subprocess.run(configure, check=True, stdout=subprocess.DEVNULL)
        with open(stamp, "w", encoding="utf-8") as f:
            f.write(command_text)
    subprocess.run(["cmake", "--build", build, "--target", *(args.targets or ["installer"]), "-j2"],
                   check=True)
    print(f"e2e installer built in {time.monotonic() - started:.1f}s", flush=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
