"""A virtual X screen for GUI tests: Xvfb on a free display number, openbox
as the window manager (undecorated windows get no border), and helpers to
start programs on it and look at the screen. Every process started here is
stopped when the session ends, also after a failure."""

import os
import queue
import re
import select
import shutil
import struct
import subprocess
import tempfile
import threading
import time
import zlib

SCREEN_W, SCREEN_H = 1024, 768  # the virtual screen's size unless a session asks for another


class Failure(Exception):
    """A GUI test's check failed; the message says which."""


def check(condition, message):
    if not condition:
        raise Failure(message)
    print("ok:", message, flush=True)


def check_test_program(output, rc):
    """A GoogleTest program's run, judged by what it printed as well as its
    exit code: it ran tests, all passed and none was skipped (a test that
    skips itself for want of a display must not pass here)."""
    passed = re.search(r"^\[  PASSED  \] (\d+) tests?", output, re.M)
    skipped = re.findall(r"^\[  SKIPPED \] (?!\d+ tests?,).*$", output, re.M)
    failed = re.findall(r"^\[  FAILED  \] (?!\d+ tests?,).*$", output, re.M)
    check(rc == 0 and passed is not None and int(passed.group(1)) > 0 and not skipped and not failed,
          f"exit code {rc}, {passed.group(1) if passed else 'no'} tests passed, "
          f"skipped: {skipped or 'none'}, failed: {failed or 'none'}")


class Shot(bytes):
    """A screenshot's raw RGB bytes (3 per pixel, rows of `width`)."""

    def __new__(cls, data, width, height):
        shot = super().__new__(cls, data)
        shot.width, shot.height = width, height
        return shot


class XSession:
    def __init__(self, with_wm=True, size=(SCREEN_W, SCREEN_H)):
        """`size`: the virtual screen's width and height in pixels; a
        window drawn at twice its layout size needs a larger one."""
        self.with_wm = with_wm
        self.width, self.height = size
        self.procs = []
        self.tmp = tempfile.mkdtemp(prefix="gui_xsession_")
        self.env = dict(os.environ)

    # --- lifetime ---
    def __enter__(self):
        try:
            self._start_xvfb()
            if self.with_wm:
                self._start_openbox()
        except BaseException:
            self.close()
            raise
        return self

    def __exit__(self, *exc):
        self.close()
        return False

    def close(self):
        for proc in reversed(self.procs):
            stop_process(proc)
        self.procs = []
        shutil.rmtree(self.tmp, ignore_errors=True)

    def spawn(self, args, **kwargs):
        """Starts a program on the virtual screen; stopped with the session."""
        kwargs.setdefault("env", self.env)
        proc = subprocess.Popen(args, **kwargs)
        self.procs.append(proc)
        return proc

    def run(self, args, timeout=20, **kwargs):
        kwargs.setdefault("env", self.env)
        return subprocess.run(args, timeout=timeout, **kwargs)

    # --- servers ---
    def _start_xvfb(self):
        read_fd, write_fd = os.pipe()
        try:
            proc = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_fd), "-screen", "0",
                 f"{self.width}x{self.height}x24", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.procs.append(proc)
            os.close(write_fd)
            write_fd = -1
            number = b""
            deadline = time.monotonic() + 15
            while not number.endswith(b"\n"):
                left = deadline - time.monotonic()
                if left <= 0 or not select.select([read_fd], [], [], left)[0]:
                    raise RuntimeError("Xvfb did not report its display number")
                chunk = os.read(read_fd, 16)
                if not chunk:
                    raise RuntimeError("Xvfb ended before reporting its display number")
                number += chunk
        finally:
            os.close(read_fd)
            if write_fd >= 0:
                os.close(write_fd)
        self.display = ":" + number.decode().strip()
        self.env.update({
            "DISPLAY": self.display,
            "GDK_BACKEND": "x11",
            "NO_AT_BRIDGE": "1",
            "GSETTINGS_BACKEND": "memory",
            "XDG_CONFIG_HOME": os.path.join(self.tmp, "config"),
            "XDG_CACHE_HOME": os.path.join(self.tmp, "cache"),
            "XDG_RUNTIME_DIR": self.tmp,
        })
        self.env.pop("WAYLAND_DISPLAY", None)
        os.chmod(self.tmp, 0o700)

    def _start_openbox(self):
        with open("/etc/xdg/openbox/rc.xml", encoding="utf-8") as f:
            rc = f.read()
        rc = rc.replace("<keepBorder>yes</keepBorder>", "<keepBorder>no</keepBorder>")
        rc = rc.replace("<animateIconify>yes</animateIconify>", "<animateIconify>no</animateIconify>")
        config = os.path.join(self.tmp, "openbox-rc.xml")
        with open(config, "w", encoding="utf-8") as f:
            f.write(rc)
        self.spawn(["openbox", "--sm-disable", "--config-file", config],
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ready once it has announced itself on the root window.
        deadline = time.monotonic() + 15
        while time.monotonic() < deadline:
            out = self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"],
                           capture_output=True, text=True).stdout
            if "window id" in out:
                return
            time.sleep(0.1)
        raise RuntimeError("openbox did not start")

    # --- input and screen ---
    def xdotool(self, *args):
        self.run(["xdotool", *[str(a) for a in args]], check=True)

    def screen_rgb(self):
        """The whole screen as a Shot."""
        out = self.run(["import", "-window", "root", "-depth", "8", "rgb:-"],
                       capture_output=True, check=True).stdout
        if len(out) != self.width * self.height * 3:
            raise RuntimeError(f"unexpected screenshot size {len(out)}")
        return Shot(out, self.width, self.height)

    def save_png(self, path, shot=None):
        """Saves the screen as it is now, or a Shot taken before (the one a
        test checked), as a PNG file."""
        if shot is None:
            self.run(["import", "-window", "root", path], check=True)
        else:
            write_png(path, shot)


def _size(rgb):
    return getattr(rgb, "width", SCREEN_W), getattr(rgb, "height", SCREEN_H)


def region(rgb, x, y, w, h):
    """The pixels of a screen rectangle from screen_rgb(), the part of it
    on the screen."""
    width, height = _size(rgb)
    rows = []
    for row in range(max(0, y), min(height, y + h)):
        start = (row * width + max(0, x)) * 3
        end = (row * width + min(width, x + w)) * 3
        rows.append(rgb[start:end])
    return b"".join(rows)


def pixel(rgb, x, y):
    i = (y * _size(rgb)[0] + x) * 3
    return tuple(rgb[i:i + 3])


def write_png(path, shot):
    """A Shot as an 8-bit RGB PNG file."""
    def chunk(kind, data):
        return (struct.pack(">I", len(data)) + kind + data
                + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF))
    stride = shot.width * 3
    rows = b"".join(b"\0" + shot[y * stride:(y + 1) * stride] for y in range(shot.height))
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n"
                + chunk(b"IHDR", struct.pack(">IIBBBBB", shot.width, shot.height, 8, 2, 0, 0, 0))
                + chunk(b"IDAT", zlib.compress(rows, 6)) + chunk(b"IEND", b""))


def changed_fraction(a, b):
    """Share of pixels that differ noticeably between two equal regions. An
    empty region or two of different sizes is a fault of the test (a
    control off the screen, a wrong rectangle), never "everything changed"."""
    if not a or len(a) != len(b) or len(a) % 3:
        raise Failure(f"regions of {len(a)} and {len(b)} bytes cannot be compared")
    changed = 0
    for i in range(0, len(a), 3):
        if abs(a[i] - b[i]) + abs(a[i + 1] - b[i + 1]) + abs(a[i + 2] - b[i + 2]) > 24:
            changed += 1
    return changed / (len(a) // 3)


def stop_process(proc, grace=3):
    if proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(timeout=grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(timeout=grace)


class Lines:
    """A program's output lines (text or bytes), read as they come; each
    line read is echoed after `echo` when one is given."""

    def __init__(self, stream, echo=None):
        self.queue = queue.Queue()
        self.seen = []
        self.echo = echo
        threading.Thread(target=self._read, args=(stream,), daemon=True).start()

    def _read(self, stream):
        for raw in stream:
            if isinstance(raw, bytes):
                raw = raw.decode("utf-8", "replace")
            self.queue.put(raw.rstrip("\r\n"))
        self.queue.put(None)

    def _take(self, timeout):
        """The next line, or None at the end of the output or after `timeout`."""
        try:
            line = self.queue.get(timeout=timeout) if timeout > 0 else self.queue.get_nowait()
        except queue.Empty:
            return None
        if line is not None:
            self.seen.append(line)
            if self.echo is not None:
                print(f"{self.echo} {line}" if self.echo else line, flush=True)
        return line

    def expect(self, pattern, timeout=10):
        """Waits for a line matching `pattern`; earlier lines are passed over."""
        deadline = time.monotonic() + timeout
        while True:
            line = self._take(max(0.01, deadline - time.monotonic()))
            if line is None:
                raise Failure(f"no line matching {pattern!r} within {timeout}s; "
                              f"last lines: {self.seen[-8:]}")
            m = re.fullmatch(pattern, line)
            if m:
                return m

    def lines_for(self, seconds):
        """Every line that arrives within `seconds` (0: those there already)."""
        out = []
        deadline = time.monotonic() + seconds
        while True:
            line = self._take(deadline - time.monotonic())
            if line is None:
                return out
            out.append(line)


# A rectangle "x y w h" in a program's output, and its numbers.
RECT = r"(-?\d+) (-?\d+) (\d+) (\d+)"


def rect_of(m):
    return tuple(int(v) for v in m.groups()[-4:])


def centre(r):
    return r[0] + r[2] // 2, r[1] + r[3] // 2
