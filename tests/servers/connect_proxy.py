"""Loopback HTTP proxies for the network tests (CONNECT tunnels only).

Each proxy listens on 127.0.0.1 with one mode:
  open     every CONNECT is tunnelled
  basic    CONNECT needs Basic credentials (BASIC_USER / BASIC_PASSWORD);
           without them, or with wrong ones, the answer is 407 and the
           connection stays open for the retry with credentials
  refuse   every CONNECT is answered 403
  basic_close
           as basic, but the connection is closed after the 407 without
           saying so (no "Connection: close"), as several office proxies do

The proxies know a name the rest of the machine does not: the proxy host is
mapped to 127.0.0.1 here, so a download of it that bypasses the proxy
cannot succeed. Targets other than loopback names are refused (502); a
test never reaches past this machine. Every request is logged as one JSON
line: {"proxy": mode, "target": "host:port", "status": code,
"credentials": "none"|"good"|"bad", "scheme": the authorization's scheme}.
"""

import base64
import json
import select
import socket
import socketserver
import threading

BASIC_USER = "proxy user"
BASIC_PASSWORD = "p@ss:w0rd"
MAX_HEAD = 64 * 1024


class ProxyHandler(socketserver.BaseRequestHandler):
    def setup(self):
        self.buffer = b""

    def read_head(self):
        """The request head (bytes up to the blank line), or None at EOF."""
        while b"\r\n\r\n" not in self.buffer:
            if len(self.buffer) > MAX_HEAD:
                return None
            try:
                chunk = self.request.recv(65536)
            except OSError:
                return None
            if not chunk:
                return None
            self.buffer += chunk
        head, self.buffer = self.buffer.split(b"\r\n\r\n", 1)
        return head.decode("latin-1")

    def send(self, status, reason, headers=()):
        lines = ["HTTP/1.1 %d %s" % (status, reason)]
        lines += ["%s: %s" % h for h in headers]
        lines.append("Content-Length: 0")
        self.request.sendall(("\r\n".join(lines) + "\r\n\r\n").encode("latin-1"))

    def log(self, target, status, credentials, scheme):
        config = self.server.config
        with config.log_lock, open(config.proxy_log, "a", encoding="utf-8") as out:
            out.write(json.dumps({"proxy": self.server.mode, "target": target, "status": status,
                                  "credentials": credentials, "scheme": scheme},
                                 separators=(",", ":")) + "\n")

    def handle(self):
        while True:
            head = self.read_head()
            if head is None:
                return
            lines = head.split("\r\n")
            parts = lines[0].split(" ")
            headers = {}
            for line in lines[1:]:
                name, _, value = line.partition(":")
                headers[name.strip().lower()] = value.strip()
            if len(parts) != 3 or parts[0] != "CONNECT":
                self.log(parts[1] if len(parts) > 1 else "", 501, "none", "")
                self.send(501, "Only CONNECT", [("Connection", "close")])
                return
            target = parts[1]
            auth = headers.get("proxy-authorization", "")
            scheme = auth.split(" ", 1)[0] if auth else ""
            credentials = "none"
            if auth:
                expected = "Basic " + base64.b64encode(
                    ("%s:%s" % (BASIC_USER, BASIC_PASSWORD)).encode()).decode()
                credentials = "good" if auth == expected else "bad"
            mode = self.server.mode
            if mode == "refuse":
                self.log(target, 403, credentials, scheme)
                self.send(403, "Forbidden", [("Connection", "close")])
                return
            if mode in ("basic", "basic_close") and credentials != "good":
                self.log(target, 407, credentials, scheme)
                self.send(407, "Proxy Authentication Required",
                          [("Proxy-Authenticate", 'Basic realm="loopback proxy"')])
                if mode == "basic_close":
                    return
                continue
            address = self.server.config.resolve(target)
            if address is None:
                self.log(target, 502, credentials, scheme)
                self.send(502, "Unknown Host", [("Connection", "close")])
                return
            try:
                upstream = socket.create_connection(address, timeout=10)
            except OSError:
                self.log(target, 502, credentials, scheme)
                self.send(502, "Connect Failed", [("Connection", "close")])
                return
            self.log(target, 200, credentials, scheme)
            self.request.sendall(b"HTTP/1.1 200 Connection established\r\n\r\n")
            self.relay(upstream)
            return

    def relay(self, upstream):
        client = self.request
        upstream.settimeout(None)
        try:
            if self.buffer:
                upstream.sendall(self.buffer)
            peers = {client: upstream, upstream: client}
            while not self.server.config.stopping.is_set():
                ready, _, _ = select.select(list(peers), [], [], 0.5)
                for sock in ready:
                    data = sock.recv(65536)
                    if not data:
                        return
                    peers[sock].sendall(data)
        except OSError:
            return
        finally:
            upstream.close()


class ProxyServer(socketserver.ThreadingMixIn, socketserver.TCPServer):
    daemon_threads = True
    allow_reuse_address = True

    def __init__(self, mode, config):
        super().__init__(("127.0.0.1", 0), ProxyHandler)
        self.mode = mode
        self.config = config


class ProxyConfig:
    """What the proxies share: the log, the names they know, the stop flag."""

    def __init__(self, proxy_log, known_hosts, log_lock, stopping):
        self.proxy_log = proxy_log
        self.known_hosts = {h.lower() for h in known_hosts}
        self.log_lock = log_lock
        self.stopping = stopping

    def resolve(self, target):
        host, _, port = target.rpartition(":")
        host = host.strip("[]").lower()
        if not port.isdigit() or host not in self.known_hosts:
            return None
        return ("127.0.0.1", int(port))


MODES = ("open", "basic", "refuse", "basic_close")


def start_proxies(config):
    """Starts one proxy per mode; returns {"proxy_<mode>": port}."""
    ports = {}
    for mode in MODES:
        server = ProxyServer(mode, config)
        ports["proxy_" + mode] = server.server_address[1]
        threading.Thread(target=server.serve_forever, daemon=True).start()
    return ports


def pac_script(proxy_port, direct_hosts):
    """A proxy auto-config script: the listed hosts direct, all else through
    the proxy on proxy_port."""
    checks = "".join('  if (host == "%s") return "DIRECT";\n' % h for h in direct_hosts)
    return ("function FindProxyForURL(url, host) {\n%s"
            '  return "PROXY 127.0.0.1:%d";\n}\n' % (checks, proxy_port))
