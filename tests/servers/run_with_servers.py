#!/usr/bin/env python3
"""Runs a command with the loopback servers up around it.

  run_with_servers.py --sign-text TEXT [--windows-paths] [--package-file F]
                      [--private-network] -- COMMAND ARGS...

Starts loopback_servers.py in a fresh state folder, waits for its state
file and runs COMMAND with the servers described in the environment:
  INSTALLER_LOOPBACK_HTTPS_PORT, _WRONG_HOST_PORT, _UNTRUSTED_PORT,
  _HTTP_PORT, _DNS_PORT, _PROXY_OPEN_PORT, _PROXY_BASIC_PORT,
  _PROXY_REFUSE_PORT, _CA_BUNDLE, _STAT_LOG, _DNS_LOG, _PROXY_LOG, _TEST_HOST,
  _PROXY_HOST, _PACKAGE_PUBLIC_KEY (the key the served package's signature
  verifies with)
(each prefixed INSTALLER_LOOPBACK_). --windows-paths writes the file paths
as a Wine program sees them (Z:\\...), and the servers' release manifests
name the platform "windows" (else "linux"). Stops the servers afterwards and exits
with the command's exit code.

--private-network runs servers and command in a network namespace of their
own whose only interface is loopback (`unshare --net`, with a user namespace
when not root), and sets INSTALLER_LOOPBACK_PRIVATE_NETWORK=1. There the
system resolver cannot reach any name server, so a name only the loopback
DNS responder knows (_TEST_HOST) is found through that responder or not at
all, and no query ever leaves the machine.
"""

import argparse
import json
import os
import shutil
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))


def as_windows(path):
    return "Z:" + path.replace("/", "\\")


def start_servers(state_dir, sign_text, extra=()):
    """Starts the servers; returns (process, state) or raises RuntimeError."""
    server = subprocess.Popen([sys.executable, os.path.join(HERE, "loopback_servers.py"),
                               "--state-dir", state_dir, "--sign-text", sign_text, *extra],
                              stdin=subprocess.DEVNULL)
    state_file = os.path.join(state_dir, "state.json")
    deadline = time.monotonic() + 60
    while not os.path.exists(state_file):
        if server.poll() is not None or time.monotonic() > deadline:
            stop_servers(server)
            raise RuntimeError("the loopback servers did not start")
        time.sleep(0.05)
    with open(state_file) as f:
        return server, json.load(f)


def stop_servers(server):
    if server.poll() is None:
        server.terminate()
        try:
            server.wait(10)
        except subprocess.TimeoutExpired:
            server.kill()
            server.wait()


PRIVATE = "INSTALLER_LOOPBACK_PRIVATE_NETWORK"


def enter_private_network(script):
    """Starts `script` (the running Python program, with the same arguments)
    again in place of this process, inside a new network namespace; once
    inside, brings loopback up. Returns only inside (or raises)."""
    if os.environ.get(PRIVATE) != "1":
        unshare = ["unshare", "--net"] if os.geteuid() == 0 else ["unshare", "--map-root-user", "--net"]
        os.environ[PRIVATE] = "1"
        os.execvp(unshare[0], unshare + ["--", sys.executable, os.path.abspath(script)] + sys.argv[1:])
    subprocess.run(["ip", "link", "set", "lo", "up"], check=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--sign-text", required=True)
    parser.add_argument("--windows-paths", action="store_true")
    parser.add_argument("--package-file", help="served at the package path")
    parser.add_argument("--private-network", action="store_true")
    parser.add_argument("command", nargs=argparse.REMAINDER)
    args = parser.parse_args()
    command = args.command[1:] if args.command[:1] == ["--"] else args.command
    if not command:
        parser.error("no command given")

    if args.private_network:
        enter_private_network(__file__)
    else:
        os.environ.pop(PRIVATE, None)
    state_dir = tempfile.mkdtemp(prefix="loopback-servers-")
    try:
        try:
            # The manifests are for the platform of the program under test:
            # Windows paths mean a Windows program (under Wine).
            extra = ["--release-platform", "windows" if args.windows_paths else "linux"]
            if args.package_file:
                extra += ["--package-file", args.package_file]
            server, state = start_servers(state_dir, args.sign_text, extra)
        except RuntimeError as error:
            print(error, file=sys.stderr)
            return 1
        path = as_windows if args.windows_paths else (lambda p: p)
        env = dict(os.environ)
        for name, port in state["ports"].items():
            env["INSTALLER_LOOPBACK_%s_PORT" % name.upper()] = str(port)
        env["INSTALLER_LOOPBACK_CA_BUNDLE"] = path(state["ca_bundle"])
        env["INSTALLER_LOOPBACK_STAT_LOG"] = path(state["stat_log"])
        env["INSTALLER_LOOPBACK_DNS_LOG"] = path(state["dns_log"])
        env["INSTALLER_LOOPBACK_PROXY_LOG"] = path(state["proxy_log"])
        env["INSTALLER_LOOPBACK_TEST_HOST"] = state["test_host"]
        env["INSTALLER_LOOPBACK_PROXY_HOST"] = state["proxy_host"]
        env["INSTALLER_LOOPBACK_PACKAGE_PUBLIC_KEY"] = state["package_public_key"]
        try:
            return subprocess.call(command, env=env)
        finally:
            stop_servers(server)
    finally:
        shutil.rmtree(state_dir, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
