#!/usr/bin/env python3
"""Loopback servers for the network tests and the download benchmark.

Started with a state folder, it makes a test CA and certificates there with
the openssl command, then serves on 127.0.0.1 (ports picked by the system):

  https        the package server and the statistics endpoint (CA-signed
               certificate for the test host, localhost and 127.0.0.1)
  wrong_host   the same content with a CA-signed certificate for another name
  untrusted    the same content with a certificate from a CA nobody trusts
  http         the same content over plain HTTP (target of redirect-to-HTTP)
  dns          UDP name server answering the test host's name with 127.0.0.1
  proxy_open, proxy_basic, proxy_refuse, proxy_basic_close
               CONNECT proxies (connect_proxy.py); they alone know the proxy
               host, which they map to 127.0.0.1

When everything listens it writes state.json (ports, CA bundle, log files)
into the state folder, then serves until it is terminated, its parent goes
away or --max-lifetime passes.

Package requests (any path other than the ones below) select their reply
with query parameters, combinable where it makes sense:
  size=N        body of N bytes, byte i = i % 251 (default 4096)
  status=N      reply N with a short error page (or no body for 304)
  redirect=N    302 to the same URL with redirect=N-1; at 0 the reply above
  loop=1        302 to itself, forever
  to_http=1     302 to the plain HTTP listener
  short=1       Content-Length N, only N/2 bytes, then the connection closes
  stall=1       half the body, then silence (up to 120 s) and a close
  slow=1        the body in `pieces` parts (default 10), `delay` ms apart
  chunked=1     chunked transfer coding, no Content-Length
  etag=E        ETag "E" (etag=change: a new one on every request); with
                it, a "Range: bytes=N-" or "bytes=N-M" request whose
                If-Range matches (or that has none) is answered 206 with
                that range ("bytes=0-" too, as common servers do)
  date=1        a fixed Last-Modified date as the validator instead
  ranges=0      ignore Range and If-Range (always 200, whole body)
  ifrange=0     honour Range but ignore If-Range (a faulty server)
  cut=N         close the connection after N body bytes of this response
  range_cut=N   a 206 closes after a random number of body bytes from 1 to N
  bad_range=1   a range N-M with N > 0 is answered with the range one byte
                later (Content-Range saying so)
  rate=B        at most B body bytes a second on each connection
  total_rate=B  at most B body bytes a second on all the package path's
                connections together (a link they share); /_control only
  stall_once=1  the first range N-M with N > 0 (since the last reset) sends
                half its bytes, then silence (up to 120 s) and a close
  changes_after=K  the body changes after K requests (since the last
                reset): ETag "v1" then "v2", and byte i of version v is
                (i + v - 1) % 251
  validator=0   neither ETag nor Last-Modified (with changes_after too)
  cut_once=N    the first response (since the last reset) closes after N
                body bytes
Other paths:
  the package path (--package-path, with --package-file and no query): the
                file's bytes, or what /_control last chose for it
  the package path + ".release" and + ".release.sig": the package file's
                release manifest and its signature (scripts/sign_package.py)
                naming its entries file, served at the package path +
                ".entries" (entries=0: neither the line nor the file; a
                missing package has none either)
                by the state folder's package_key.pem (made at start when
                missing), whose public key state.json names; or what
                /_control chose
  /_control?... sets, each parameter optional, what the package path and
                the statistics endpoint do from now on:
     package=ok|missing|invalid|slow|truncated|unreachable  the file, 404,
                600 bytes that are no archive, the file in `pieces` parts
                (default 20) `delay` ms apart (default 200), for tests that
                act while a download runs, the file's first half as a whole
                answer, or (unreachable) no answer at all for the package,
                its manifest and its signature: the connection is closed as
                soon as the request is read, as when the network is down
     release=VERSION&product=ID  the manifest names this version and
                product (default --release, else 1.0.0.0, and --product,
                else "tazel")
     platform=windows|linux|none  the manifest's platform line (default
                --release-platform; none: no such line)
     expires=MOMENT|none  an expires line written as given, any text (default
                none: no such line)
     release_fault=none|missing|sig_missing|other_product|sha512|size|
                other_key|changed|sig_length  the manifest as it should be,
                404, its signature 404, another product's, a wrong digest, a
                wrong size, signed by another key, changed after signing, or
                its signature followed by a newline
     cut=N      every response of the package path closes after N body
                bytes (0: never); range_cut=N, bad_range=0|1, rate=B,
                total_rate=B as above (0: off); ranges=0|1 ignore or honour Range
                (default 1); etag=fixed|change|none: its ETag stays, changes
                on every request, or is not sent (then no validator at all)
     pause=S    the next response of the package path (once) sends half
                its body, is silent for S seconds and closes (0: off)
     entries=0|1|bad  the manifest names the package's entries file, which
                is served (default 1); 0: no entries line and a 404 for the
                file; bad: the file served is not the one named
     stat_delay=MS  the statistics endpoint reads a request and answers
                only MS later (0: at once)
     reset=1    back to the defaults, counters to 0
                Each parameter has a command-line flag that sets it from the
                start and makes it what reset=1 returns to: --product ID,
                --release VERSION (also --release-version), --release-fault
                F, --package-mode M, --pieces N, --delay MS, --cut N,
                --range-cut N, --bad-range, --rate B, --no-ranges, --etag E,
                --stat-delay MS
  /_stats       JSON: body bytes and requests served on the package path,
                and the Range starts asked for
  /echo         the request line and headers as the body
  /proxy.pac?port=P[&direct=h1,h2]  a proxy auto-config script sending
                every host but the listed ones to the proxy on port P
  /bytes?hex=H  the bytes H (hex) as the body
  /api/count/flow?data=...  the statistics endpoint: decodes the event,
                checks its nine keys and signature, appends one JSON line to
                stat_events.jsonl and answers 200 (valid) or 400.
"""

import argparse
import hashlib
import http.server
import json
import os
import random
import re
import signal
import socket
import socketserver
import ssl
import subprocess
import sys
import threading
import time
import urllib.parse

import connect_proxy

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "scripts"))
import sign_package  # noqa: E402

STAT_KEYS = ["appid", "mac", "appver", "fathernode", "node", "time", "pos", "sign", "bdvid"]
PATTERN = bytes(i % 251 for i in range(251 * 4096))  # repeats seamlessly
STALL_LIMIT = 120.0
RELEASE_FAULTS = ("none", "missing", "sig_missing", "other_product", "sha512", "size",
                  "other_key", "changed", "sig_length")

stopping = threading.Event()
log_lock = threading.Lock()
counter_lock = threading.Lock()


class SharedPace:
    """A link shared by every connection: each piece sent takes its turn
    on one clock, so the connections together send at most `rate` bytes a
    second however many there are."""

    def __init__(self):
        self.lock = threading.Lock()
        self.free_at = 0.0

    def wait_turn(self, size, rate):
        with self.lock:
            start = max(time.monotonic(), self.free_at)
            self.free_at = start + size / rate
            done = self.free_at
        ahead = done - time.monotonic()
        if ahead > 0:
            time.sleep(ahead)


shared_pace = SharedPace()
signature_lock = threading.Lock()


def reset_control(config):
    """What the package path and the statistics endpoint do by default: what
    the command line chose (each /_control parameter has its flag)."""
    config.package_mode = config.default_package_mode
    config.package_pieces = max(1, config.default_pieces)
    config.package_delay = config.default_delay / 1000.0
    config.package_cut = config.default_cut
    config.package_range_cut = config.default_range_cut
    config.package_bad_range = config.default_bad_range
    config.package_rate = config.default_rate
    config.package_total_rate = 0
    config.package_ranges = config.default_ranges
    config.package_etag = config.default_etag
    config.package_pause = 0.0
    config.stat_delay = config.default_stat_delay / 1000.0
    config.release_version = config.default_release_version
    config.release_product = config.default_product
    config.release_fault = config.default_release_fault
    config.release_platform = config.default_release_platform
    config.release_expires = None
    config.entries_mode = "1"
    with counter_lock:
        config.release_requests = 0
        config.signature_requests = 0
        config.package_bytes = 0
        config.package_requests = 0
        config.package_request_times = []
        config.range_starts = []
        config.etag_serial = 0
        config.stalled_once = False
        config.cut_once_done = False


def run_openssl(*args, cwd):
    subprocess.run(["openssl", *args], cwd=cwd, check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)


def make_ca(folder, name, subject):
    run_openssl("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                "-nodes", "-keyout", f"{name}.key", "-out", f"{name}.pem", "-days", "3",
                "-subj", subject,
                "-addext", "basicConstraints=critical,CA:TRUE",
                "-addext", "keyUsage=critical,keyCertSign,cRLSign", cwd=folder)


def make_leaf(folder, name, ca, names):
    run_openssl("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
                "-keyout", f"{name}.key", "-out", f"{name}.csr", "-subj", f"/CN={names[0]}",
                cwd=folder)
    alt = ",".join(("IP:" if n[0].isdigit() else "DNS:") + n for n in names)
    with open(os.path.join(folder, f"{name}.ext"), "w") as ext:
        ext.write(f"subjectAltName={alt}\nbasicConstraints=CA:FALSE\n"
                  "keyUsage=critical,digitalSignature\nextendedKeyUsage=serverAuth\n")
    run_openssl("x509", "-req", "-in", f"{name}.csr", "-CA", f"{ca}.pem", "-CAkey", f"{ca}.key",
                "-CAcreateserial", "-out", f"{name}.pem", "-days", "3",
                "-extfile", f"{name}.ext", cwd=folder)


def make_certificates(folder, test_host, proxy_host):
    make_ca(folder, "ca", "/CN=Loopback Test CA")
    make_ca(folder, "rogue_ca", "/CN=Untrusted Test CA")
    good_names = [test_host, proxy_host, "localhost", "127.0.0.1"]
    make_leaf(folder, "server", "ca", good_names)
    make_leaf(folder, "wrong_host", "ca", ["wrong-name.invalid"])
    make_leaf(folder, "untrusted", "rogue_ca", good_names)


def make_keys(folder, config):
    """The publisher key pair, and a second one nobody trusts. The first is
    package_key.pem of the state folder when it is there (the demo's
    installer is built with its public key), else made now. Returns its
    public key."""
    config.package_key = os.path.join(folder, "package_key.pem")
    config.other_key = os.path.join(folder, "other_key.pem")
    sign_package.make_key(config.other_key)
    if os.path.exists(config.package_key):
        return sign_package.public_key(config.package_key)
    return sign_package.make_key(config.package_key)


def entries_file(config):
    """The package file's entries file (scripts/sign_package.py), made once."""
    with signature_lock:
        if getattr(config, "package_entries", None) is None:
            # A damaged package is listed as it is: what the installer
            # fetches of it must fail its own checks.
            config.package_entries = sign_package.entries_text(config.package_file, check=False)
        return config.package_entries


def release_files(config):
    """(manifest, signature) as /_control chose them; None for a 404."""
    entries = entries_file(config) if config.entries_mode != "0" else None
    with signature_lock:
        if getattr(config, "package_digest", None) is None:
            config.package_digest = sign_package.package_digest(config.package_file)
        size = os.path.getsize(config.package_file)
        fault = config.release_fault
        product = "another-product" if fault == "other_product" else config.release_product
        if fault == "sha512":
            digest = "0" * 128
        else:
            digest = config.package_digest
        if fault == "size":
            size += 1
        manifest = sign_package.manifest_lines(product, config.release_version, size, digest,
                                               config.release_platform, config.release_expires,
                                               entries)
        key = config.other_key if fault == "other_key" else config.package_key
        signature = sign_package.sign(key, manifest)
    if fault == "changed":
        manifest = manifest.replace(b"version=", b"version=9", 1)
    if fault == "sig_length":
        signature += b"\n"
    return (None if fault == "missing" else manifest,
            None if fault == "sig_missing" else signature)


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "LoopbackTest/1.0"

    def log_message(self, fmt, *args):
        if self.server.config.verbose:
            sys.stderr.write("%s %s\n" % (self.server.name, fmt % args))

    # --- helpers ---
    def reply(self, status, body=b"", content_type="application/octet-stream", extra=()):
        self.send_response(status)
        self.send_header("Content-Type", content_type)
        for key, value in extra:
            self.send_header(key, value)
        if status != 304:
            self.send_header("Content-Length", str(len(body)))
        self.end_headers()
        if body and status != 304:
            self.wfile.write(body)

    def write_pattern(self, start, length):
        offset = start % 251
        while length > 0:
            take = min(length, len(PATTERN) - offset)
            self.wfile.write(PATTERN[offset:offset + take])
            length -= take
            offset = 0

    # --- routes ---
    def do_GET(self):
        parts = urllib.parse.urlsplit(self.path)
        config = self.server.config
        if parts.path == config.stat_path:
            return self.stat_event(parts.query)
        if parts.path == "/_control":
            return self.control(dict(urllib.parse.parse_qsl(parts.query)))
        if parts.path == "/_stats":
            with counter_lock:
                body = json.dumps({"package_bytes": config.package_bytes,
                                   "package_requests": config.package_requests,
                                   "package_request_times": config.package_request_times,
                                   "release_requests": config.release_requests,
                                   "signature_requests": config.signature_requests,
                                   "range_starts": config.range_starts})
            return self.reply(200, body.encode(), "application/json")
        if config.package_file and parts.path == config.package_path and not parts.query:
            return self.served_package()
        if (config.package_file and not parts.query
                and parts.path in (config.package_path + ".release",
                                   config.package_path + ".release.sig")):
            return self.served_release(parts.path.endswith(".sig"))
        if config.package_file and not parts.query and parts.path == config.package_path + ".entries":
            if config.package_mode == "unreachable":
                return self.no_answer()
            if config.entries_mode == "0" or config.package_mode == "missing":
                return self.reply(404, b"<html>not found</html>", "text/html")
            body = entries_file(config)
            if config.entries_mode == "bad":
                body = body[:-2] + bytes([body[-2] ^ 1]) + body[-1:]
            return self.reply(200, body)
        if parts.path == "/echo":
            text = self.requestline + "\r\n" + str(self.headers)
            return self.reply(200, text.encode("latin-1"), "text/plain")
        if parts.path == "/proxy.pac":
            query = dict(urllib.parse.parse_qsl(parts.query))
            direct = [h for h in query.get("direct", "").split(",") if h]
            script = connect_proxy.pac_script(int(query.get("port", "0")), direct)
            return self.reply(200, script.encode(), "application/x-ns-proxy-autoconfig")
        if parts.path == "/bytes":
            query = urllib.parse.parse_qs(parts.query)
            return self.reply(200, bytes.fromhex(query.get("hex", [""])[0]), "text/plain")
        return self.package(parts)

    def control(self, query):
        config = self.server.config
        if query.get("reset"):
            reset_control(config)
        if "package" in query:
            mode = query["package"]
            if mode not in ("ok", "missing", "invalid", "slow", "truncated", "unreachable"):
                return self.reply(400, b"unknown mode", "text/plain")
            config.package_mode = mode
            config.package_pieces = max(1, int(query.get("pieces", "20")))
            config.package_delay = int(query.get("delay", "200")) / 1000.0
        if "entries" in query:
            config.entries_mode = query["entries"]
        if "cut" in query:
            config.package_cut = int(query["cut"])
        if "range_cut" in query:
            config.package_range_cut = int(query["range_cut"])
        if "bad_range" in query:
            config.package_bad_range = query["bad_range"] != "0"
        if "rate" in query:
            config.package_rate = int(query["rate"])
        if "total_rate" in query:
            config.package_total_rate = int(query["total_rate"])
        if "ranges" in query:
            config.package_ranges = query["ranges"] != "0"
        if "etag" in query:
            if query["etag"] not in ("fixed", "change", "none"):
                return self.reply(400, b"unknown etag mode", "text/plain")
            config.package_etag = query["etag"]
        if "pause" in query:
            config.package_pause = float(query["pause"])
        if "stat_delay" in query:
            config.stat_delay = int(query["stat_delay"]) / 1000.0
        if "release" in query:
            config.release_version = query["release"]
        if "product" in query:
            config.release_product = query["product"]
        if "platform" in query:
            if query["platform"] not in ("windows", "linux", "none"):
                return self.reply(400, b"unknown platform", "text/plain")
            config.release_platform = None if query["platform"] == "none" else query["platform"]
        if "expires" in query:
            config.release_expires = None if query["expires"] == "none" else query["expires"]
        if "release_fault" in query:
            if query["release_fault"] not in RELEASE_FAULTS:
                return self.reply(400, b"unknown release fault", "text/plain")
            config.release_fault = query["release_fault"]
        return self.reply(200, config.package_mode.encode(), "text/plain")

    def served_package(self):
        config = self.server.config
        mode = config.package_mode
        with counter_lock:
            config.package_requests += 1
            config.package_request_times.append(time.time())
        if mode == "missing":
            return self.reply(404, b"<html>not found</html>", "text/html")
        if mode == "unreachable":
            return self.no_answer()
        if mode == "invalid":
            return self.reply(200, b"this is not a zip archive " * 24, "application/zip")
        if getattr(config, "package_cache", None) is None:
            with open(config.package_file, "rb") as f:
                body = f.read()
            config.package_cache = (body, '"%s"' % hashlib.md5(body).hexdigest()[:16])
        body, fixed_etag = config.package_cache
        if mode == "truncated":
            body, fixed_etag = body[:len(body) // 2], '"truncated"'
        etag = None
        if config.package_etag == "fixed":
            etag = fixed_etag
        elif config.package_etag == "change":
            with counter_lock:
                config.etag_serial += 1
                etag = '"v%d"' % config.etag_serial
        pieces = config.package_pieces if mode == "slow" else 1
        with counter_lock:
            pause, config.package_pause = config.package_pause, 0.0
        view = memoryview(body)  # slices without copying, as a server sending a file does
        self.ranged_body(len(body), lambda start, n: self.wfile.write(view[start:start + n]),
                         etag=etag, last_modified=None, ranges=config.package_ranges,
                         cut=config.package_cut or None, pieces=pieces,
                         delay=config.package_delay, count=True,
                         range_cut=config.package_range_cut,
                         bad_range=config.package_bad_range, rate=config.package_rate,
                         pause=pause, total_rate=config.package_total_rate)

    def no_answer(self):
        """Closes the connection without a byte of reply."""
        self.close_connection = True
        try:
            self.connection.shutdown(socket.SHUT_RDWR)
        except OSError:
            pass

    def served_release(self, signature):
        config = self.server.config
        with counter_lock:
            if signature:
                config.signature_requests += 1
            else:
                config.release_requests += 1
        if config.package_mode == "unreachable":
            return self.no_answer()
        body = release_files(config)[1 if signature else 0]
        if body is None:
            return self.reply(404, b"<html>not found</html>", "text/html")
        return self.reply(200, body)

    def ranged_body(self, size, write, etag, last_modified, ranges, cut, pieces=1, delay=0.0,
                    count=False, content_type="application/zip", check_if_range=True,
                    range_cut=0, bad_range=False, rate=0, stall_once=False, pause=0.0, total_rate=0):
        """Answers with the body of `size` bytes that write(start, n) sends,
        honouring "Range: bytes=N-" and "bytes=N-M" when `ranges` and
        If-Range (if sent) names the current validator; `cut` closes after
        that many bytes, `range_cut` a 206 after a random number up to it;
        `bad_range` shifts a range N-M with N > 0 by one byte; `rate` caps
        the bytes a second, `total_rate` those of all connections together
        (SharedPace); `stall_once` makes the first range N-M with
        N > 0 go silent half way; `pause` sends half, is silent that many
        seconds and closes."""
        start, last, partial = 0, size - 1, False
        asked = self.headers.get("Range")
        match = re.fullmatch(r"\s*bytes=(\d+)-(\d*)\s*", asked or "")
        if ranges and match:
            if_range = self.headers.get("If-Range")
            if_range = if_range.strip() if if_range is not None else None
            if if_range is None or not check_if_range or if_range in (etag, last_modified):
                start = int(match.group(1))
                if count:
                    with counter_lock:
                        self.server.config.range_starts.append(start)
                if start >= size:
                    return self.reply(416, b"", "text/plain",
                                      extra=[("Content-Range", "bytes */%d" % size)])
                if match.group(2):
                    last = min(int(match.group(2)), size - 1)
                    if bad_range and 0 < start < last:
                        start += 1
                partial = True
        self.send_response(206 if partial else 200)
        self.send_header("Content-Type", content_type)
        self.send_header("Content-Length", str(last + 1 - start))
        if partial:
            self.send_header("Content-Range", "bytes %d-%d/%d" % (start, last, size))
        if ranges:
            self.send_header("Accept-Ranges", "bytes")
        if etag:
            self.send_header("ETag", etag)
        if last_modified:
            self.send_header("Last-Modified", last_modified)
        self.end_headers()
        length = last + 1 - start
        if cut is not None:
            length = min(length, cut)
        if partial and range_cut > 0:
            length = min(length, random.randint(1, range_cut))
        stall = False
        if stall_once and start > 0 and match and match.group(2):
            with counter_lock:
                stall = not self.server.config.stalled_once
                self.server.config.stalled_once = True
            if stall:
                length //= 2
        if pause > 0:
            length //= 2
        sent = 0
        began = time.monotonic()
        for i in range(pieces):
            end = length * (i + 1) // pieces
            while sent < end:
                take = end - sent if not rate else min(end - sent, max(1, rate // 50))
                if total_rate:
                    take = min(take, max(1, total_rate // 50))
                    shared_pace.wait_turn(take, total_rate)
                try:
                    write(start + sent, take)
                    self.wfile.flush()
                finally:
                    if count:
                        with counter_lock:
                            self.server.config.package_bytes += take
                sent += take
                if rate:
                    ahead = began + sent / rate - time.monotonic()
                    if ahead > 0:
                        time.sleep(ahead)
            if i + 1 < pieces and not stopping.is_set():
                time.sleep(delay)
        deadline = time.monotonic() + (pause if pause > 0 else STALL_LIMIT)
        while (stall or pause > 0) and not stopping.is_set() and time.monotonic() < deadline:
            if self.peer_gone():
                break
            time.sleep(0.1)
        if start + length < last + 1:
            self.close_connection = True

    def package(self, parts):
        query = dict(urllib.parse.parse_qsl(parts.query))
        size = int(query.get("size", "4096"))
        if "loop" in query:
            return self.reply(302, b"", extra=[("Location", self.path)])
        if int(query.get("redirect", "0")) > 0:
            query["redirect"] = str(int(query["redirect"]) - 1)
            target = parts.path + "?" + urllib.parse.urlencode(query)
            return self.reply(302, b"", extra=[("Location", target)])
        if "to_http" in query:
            del query["to_http"]
            target = "http://127.0.0.1:%d%s?%s" % (self.server.config.ports["http"], parts.path,
                                                    urllib.parse.urlencode(query))
            return self.reply(302, b"", extra=[("Location", target)])
        if "status" in query:
            status = int(query["status"])
            return self.reply(status, b"error page %d" % status, "text/html")
        if "chunked" in query:
            self.send_response(200)
            self.send_header("Transfer-Encoding", "chunked")
            self.end_headers()
            sent = 0
            while sent < size:
                take = min(1000, size - sent)
                self.wfile.write(b"%x\r\n" % take)
                self.write_pattern(sent, take)
                self.wfile.write(b"\r\n")
                sent += take
            self.wfile.write(b"0\r\n\r\n")
            return
        if any(k in query for k in ("etag", "date", "ranges", "cut", "range_cut", "bad_range",
                                    "rate", "changes_after", "validator", "cut_once")):
            etag = query.get("etag")
            write = self.write_pattern
            if "changes_after" in query:
                with counter_lock:
                    self.server.config.etag_serial += 1
                    version = 1 if self.server.config.etag_serial <= int(query["changes_after"]) else 2
                etag = "v%d" % version
                write = lambda start, n: self.write_pattern(start + version - 1, n)
            elif etag == "change":
                with counter_lock:
                    self.server.config.etag_serial += 1
                    etag = "v%d" % self.server.config.etag_serial
            if etag:
                etag = 'W/"%s"' % etag[2:] if etag.startswith("W/") else '"%s"' % etag
            if query.get("validator") == "0":
                etag = None
            cut = int(query["cut"]) if "cut" in query else None
            if "cut_once" in query:
                with counter_lock:
                    if not self.server.config.cut_once_done:
                        self.server.config.cut_once_done = True
                        cut = int(query["cut_once"])
            return self.ranged_body(
                size, write, etag=etag, check_if_range=query.get("ifrange") != "0",
                last_modified="Tue, 02 Jan 2024 03:04:05 GMT"
                if "date" in query and query.get("validator") != "0" else None,
                ranges=query.get("ranges", "1") != "0", cut=cut,
                range_cut=int(query.get("range_cut", "0")), bad_range=query.get("bad_range") == "1",
                rate=int(query.get("rate", "0")), stall_once=query.get("stall_once") == "1")
        self.send_response(200)
        self.send_header("Content-Type", "application/zip")
        self.send_header("Content-Length", str(size))
        self.end_headers()
        if "short" in query or "stall" in query:
            self.write_pattern(0, size // 2)
            self.wfile.flush()
            if "stall" in query:
                deadline = time.monotonic() + STALL_LIMIT
                while not stopping.is_set() and time.monotonic() < deadline:
                    if self.peer_gone():
                        break
                    time.sleep(0.1)
            self.close_connection = True
            return
        if "slow" in query:
            pieces = max(1, int(query.get("pieces", "10")))
            delay = int(query.get("delay", "300")) / 1000.0
            sent = 0
            for i in range(pieces):
                take = size * (i + 1) // pieces - sent
                self.write_pattern(sent, take)
                self.wfile.flush()
                sent += take
                if i + 1 < pieces:
                    time.sleep(delay)
            return
        self.write_pattern(0, size)

    def peer_gone(self):
        try:
            self.connection.setblocking(False)
            try:
                data = self.connection.recv(1)
                return data == b""
            except (BlockingIOError, ssl.SSLWantReadError):
                return False
            finally:
                self.connection.setblocking(True)
        except OSError:
            return True

    def stat_event(self, raw_query):
        record = {"valid": "no", "errors": [], "raw_query": raw_query, "received_at": time.time(),
                  "connection": self.client_address[2]}
        data = None
        if raw_query.startswith("data=") and "&" not in raw_query:
            # The request line arrived as ISO-8859-1 text: back to its bytes
            # before percent-decoding.
            data = urllib.parse.unquote_to_bytes(raw_query[len("data="):].encode("latin-1"))
        else:
            record["errors"].append("query is not exactly one data key")
        pairs = []
        if data is not None:
            try:
                # Read as code page 936 characters: the source tags are code
                # page 936 text, whose second bytes (0x5C among them)
                # belong to their characters.
                pairs = json.loads(cp936_to_text(data), object_pairs_hook=lambda p: p)
            except ValueError as error:
                record["errors"].append("bad JSON: %s" % error)
        if data is not None and not isinstance(pairs, list):
            record["errors"].append("data is not an object")
            pairs = []
        keys = [k for k, _ in pairs]
        record["keys"] = ",".join(keys)
        if pairs and keys != STAT_KEYS:
            record["errors"].append("keys out of order or missing")
        values = {}
        for key, value in pairs:
            if not isinstance(value, str):
                record["errors"].append("%s is not a string" % key)
                continue
            raw = text_to_cp936(value)
            values[key] = raw
            record[key] = raw.decode("gbk", errors="replace")
            record[key + "_hex"] = raw.hex()
        if all(k in values for k in ("appid", "mac", "node", "time", "sign")):
            signed = (values["appid"] + values["mac"] + values["node"] + values["time"]
                      + self.server.config.sign_text.encode())
            if hashlib.md5(signed).hexdigest().encode() != values["sign"]:
                record["errors"].append("signature mismatch")
        elif pairs:
            record["errors"].append("fields for the signature missing")
        if not record["errors"] and pairs:
            record["valid"] = "yes"
        with log_lock, open(self.server.config.stat_log, "a", encoding="utf-8") as log:
            log.write(json.dumps(record, separators=(",", ":")) + "\n")
        # A slow endpoint: the request was read (and logged), the answer
        # comes late; a client that gives up closes the connection.
        deadline = time.monotonic() + self.server.config.stat_delay
        while time.monotonic() < deadline and not stopping.is_set():
            if self.peer_gone():
                self.close_connection = True
                return
            time.sleep(0.05)
        if record["valid"] == "yes":
            self.reply(200, b'{"code":0}', "application/json")
        else:
            self.reply(400, json.dumps(record["errors"]).encode(), "application/json")


# Code page 936 text is split into characters the way Windows does it: a
# byte 0x81..0xFE followed by one of 0x40..0xFE other than 0x7F is one
# character, assigned or not. Each character becomes one code point that
# stands for exactly its bytes (single bytes as themselves, pairs in plane
# 15), so JSON can be parsed over the characters and the values turned back
# into the very bytes that were sent.
def cp936_to_text(data):
    out = []
    i = 0
    while i < len(data):
        lead = data[i]
        if 0x81 <= lead <= 0xFE and i + 1 < len(data) and 0x40 <= data[i + 1] <= 0xFE \
                and data[i + 1] != 0x7F:
            out.append(chr(0xF0000 + (lead << 8 | data[i + 1])))
            i += 2
        else:
            out.append(chr(lead))
            i += 1
    return "".join(out)


def text_to_cp936(text):
    out = bytearray()
    for ch in text:
        code = ord(ch)
        if code >= 0xF0000:
            out += bytes([(code >> 8) & 0xFF, code & 0xFF])
        elif code < 0x100:
            out.append(code)
        else:  # a \uXXXX escape the installer never writes
            out += ch.encode("utf-8")
    return bytes(out)


class Server(socketserver.ThreadingMixIn, http.server.HTTPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, name, config, context=None, port=0):
        super().__init__(("127.0.0.1", port), Handler)
        self.name = name
        self.config = config
        self.context = context

    def get_request(self):
        sock, address = self.socket.accept()
        # Each write goes out at once, as a production server sends its
        # replies: without it a keep-alive reply whose body follows its
        # headers waits for the client's delayed acknowledgement.
        sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        # Connections are numbered in the order they were accepted (one
        # thread accepts them all): requests that each come on a connection
        # of their own can be put in the order they went out, which their
        # handler threads may not log them in.
        self.accepted = getattr(self, "accepted", 0) + 1
        address = (address[0], address[1], self.accepted)
        if self.context:
            # The handshake happens in the request's own thread, on first
            # use, so a client that never finishes it blocks nobody.
            sock = self.context.wrap_socket(sock, server_side=True,
                                            do_handshake_on_connect=False)
        return sock, address

    def handle_error(self, request, client_address):
        if self.config.verbose:
            super().handle_error(request, client_address)


def tls_context(folder, name):
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(os.path.join(folder, f"{name}.pem"), os.path.join(folder, f"{name}.key"))
    return context


def dns_reply(query, test_host):
    """Answer for one DNS query packet, or None when it cannot be parsed."""
    if len(query) < 12:
        return None, None, None
    ident, flags, qdcount = query[0:2], query[2:4], int.from_bytes(query[4:6], "big")
    if qdcount != 1:
        return None, None, None
    labels, pos = [], 12
    while pos < len(query) and query[pos] != 0:
        length = query[pos]
        labels.append(query[pos + 1:pos + 1 + length].decode("ascii", "replace"))
        pos += 1 + length
    pos += 1
    if pos + 4 > len(query):
        return None, None, None
    qtype = int.from_bytes(query[pos:pos + 2], "big")
    question = query[12:pos + 4]
    name = ".".join(labels).lower()
    known = name == test_host.lower()
    rd = flags[0] & 0x01
    header_flags = 0x8000 | 0x0400 | (rd << 8) | 0x0080  # QR, AA, RD copied, RA
    answers = b""
    if known and qtype == 1:
        answers = (b"\xc0\x0c" + (1).to_bytes(2, "big") + (1).to_bytes(2, "big")
                   + (60).to_bytes(4, "big") + (4).to_bytes(2, "big") + bytes([127, 0, 0, 1]))
    if not known:
        header_flags |= 3  # NXDOMAIN
    reply = (ident + header_flags.to_bytes(2, "big") + (1).to_bytes(2, "big")
             + (1 if answers else 0).to_bytes(2, "big") + b"\x00\x00\x00\x00" + question + answers)
    return reply, name, qtype


def serve_dns(sock, config):
    while not stopping.is_set():
        try:
            query, address = sock.recvfrom(4096)
        except OSError:
            return
        reply, name, qtype = dns_reply(query, config.test_host)
        if reply is None:
            continue
        with log_lock, open(config.dns_log, "a", encoding="utf-8") as log:
            log.write(json.dumps({"name": name, "type": qtype}, separators=(",", ":")) + "\n")
        sock.sendto(reply, address)


def watch(parent, lifetime):
    deadline = time.monotonic() + lifetime
    while time.monotonic() < deadline:
        if os.getppid() != parent:
            break
        time.sleep(0.5)
    os._exit(0)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    parser.add_argument("--state-dir", required=True)
    parser.add_argument("--sign-text", required=True)
    parser.add_argument("--test-host", default="pkg.tazel.test")
    parser.add_argument("--proxy-host", default="pkg.proxy-only.test")
    parser.add_argument("--stat-path", default="/api/count/flow")
    parser.add_argument("--max-lifetime", type=float, default=1800)
    parser.add_argument("--verbose", action="store_true")
    parser.add_argument("--https-port", type=int, default=0, help="fixed port (0: any)")
    parser.add_argument("--dns-port", type=int, default=0, help="fixed port (0: any)")
    parser.add_argument("--package-file", help="served at --package-path")
    parser.add_argument("--package-path", default="/dl/tazel/package.zip")
    # What /_control sets, from the start (and after reset=1).
    parser.add_argument("--release", "--release-version", dest="default_release_version",
                        default="1.0.0.0", help="the version the release manifest names")
    parser.add_argument("--release-platform", dest="default_release_platform", required=True,
                        choices=("windows", "linux"),
                        help="the platform the release manifest names: the installer's under test")
    parser.add_argument("--product", dest="default_product", default="tazel",
                        help="the product the release manifest names")
    parser.add_argument("--release-fault", dest="default_release_fault", default="none",
                        choices=RELEASE_FAULTS)
    parser.add_argument("--package-mode", dest="default_package_mode", default="ok",
                        choices=("ok", "missing", "invalid", "slow", "truncated", "unreachable"))
    parser.add_argument("--pieces", dest="default_pieces", type=int, default=20,
                        help="parts of a slow package")
    parser.add_argument("--delay", dest="default_delay", type=int, default=200,
                        help="ms between the parts of a slow package")
    parser.add_argument("--cut", dest="default_cut", type=int, default=0)
    parser.add_argument("--range-cut", dest="default_range_cut", type=int, default=0)
    parser.add_argument("--bad-range", dest="default_bad_range", action="store_true")
    parser.add_argument("--rate", dest="default_rate", type=int, default=0)
    parser.add_argument("--no-ranges", dest="default_ranges", action="store_false")
    parser.add_argument("--etag", dest="default_etag", default="fixed",
                        choices=("fixed", "change", "none"))
    parser.add_argument("--stat-delay", dest="default_stat_delay", type=int, default=0,
                        help="ms the statistics endpoint waits before answering")
    config = parser.parse_args()
    reset_control(config)
    folder = os.path.abspath(config.state_dir)
    os.makedirs(folder, exist_ok=True)
    config.stat_log = os.path.join(folder, "stat_events.jsonl")
    config.dns_log = os.path.join(folder, "dns_queries.jsonl")
    config.proxy_log = os.path.join(folder, "proxy_requests.jsonl")
    for path in (config.stat_log, config.dns_log, config.proxy_log):
        open(path, "w").close()
    make_certificates(folder, config.test_host, config.proxy_host)
    config.package_public_key = make_keys(folder, config)

    servers = {
        "https": Server("https", config, tls_context(folder, "server"), config.https_port),
        "wrong_host": Server("wrong_host", config, tls_context(folder, "wrong_host")),
        "untrusted": Server("untrusted", config, tls_context(folder, "untrusted")),
        "http": Server("http", config),
    }
    dns = socket.socket(socket.AF_INET, socket.SOCK_DGRAM)
    dns.bind(("127.0.0.1", config.dns_port))
    config.ports = {name: server.server_address[1] for name, server in servers.items()}
    config.ports["dns"] = dns.getsockname()[1]
    config.ports.update(connect_proxy.start_proxies(connect_proxy.ProxyConfig(
        config.proxy_log, [config.proxy_host, "localhost", "127.0.0.1"],
        log_lock, stopping)))
    for server in servers.values():
        threading.Thread(target=server.serve_forever, daemon=True).start()
    threading.Thread(target=serve_dns, args=(dns, config), daemon=True).start()
    threading.Thread(target=watch, args=(os.getppid(), config.max_lifetime), daemon=True).start()

    state = {
        "ports": config.ports,
        "ca_bundle": os.path.join(folder, "ca.pem"),
        "stat_log": config.stat_log,
        "dns_log": config.dns_log,
        "proxy_log": config.proxy_log,
        "test_host": config.test_host,
        "proxy_host": config.proxy_host,
        "package_public_key": config.package_public_key,
        "pid": os.getpid(),
    }
    with open(os.path.join(folder, "state.json.tmp"), "w") as out:
        json.dump(state, out, indent=1)
    os.replace(os.path.join(folder, "state.json.tmp"), os.path.join(folder, "state.json"))

    def stop(*_):
        stopping.set()
        os._exit(0)
    signal.signal(signal.SIGTERM, stop)
    signal.signal(signal.SIGINT, stop)
    while True:
        time.sleep(3600)


if __name__ == "__main__":
    main()
