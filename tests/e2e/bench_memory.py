#!/usr/bin/env python3
"""A benchmark, not a test: the installer's peak resident memory while it
installs the package it is given (scripts/bench_memory.sh builds a large
one). The same arguments as e2e_test.py, scenario "bench_memory"."""

import os
import sys
import threading
import time

import harness
from harness import BENCH_LIMIT, FINISH, PRODUCT_FOLDER, PROGRESS, WELCOME
from steps import start_window


def scenario_bench_memory(t):
    """The peak memory of the installer itself installing the package it is
    given (scripts/bench_memory.sh gives it 1 GB): the whole job through
    the window, then the process's high-water mark of resident memory."""
    s = t.screen
    with t.servers() as srv:
        run = start_window(t, srv, "memory")

        def status():
            with open(f"/proc/{run.proc.pid}/status", encoding="utf-8") as f:
                return {k: int(v.split()[0]) for k, v in (line.split(":", 1) for line in f)
                        if k in ("VmHWM", "VmRSS", "RssAnon", "RssFile", "RssShmem")}
        before = status()["VmHWM"]
        # Where the resident memory lies while the job runs: the largest
        # sample, split into heap and stacks (anonymous) and mapped files
        # (libraries, fonts, and any file the installer maps).
        largest = {}
        sampling = threading.Event()

        def sample():
            while not sampling.wait(0.1):
                try:
                    now = status()
                except OSError:
                    return
                if now.get("VmRSS", 0) > largest.get("VmRSS", 0):
                    largest.update(now)
        sampler = threading.Thread(target=sample, daemon=True)
        sampler.start()
        started = time.monotonic()
        run.click(WELCOME, "installPage")
        s.wait_page(run, PROGRESS)
        srv.wait_event("succeed", timeout=BENCH_LIMIT)
        s.wait_page(run, FINISH, timeout=60)
        took = time.monotonic() - started
        sampling.set()
        sampler.join()
        peak = status()["VmHWM"]
        print("largest resident sample: " + ", ".join(f"{k} {v / 1024:.1f} MB" for k, v in largest.items()),
              flush=True)
        install_dir = os.path.join(run.folders["XDG_DATA_HOME"], PRODUCT_FOLDER)
        size = sum(os.path.getsize(os.path.join(d, n)) for d, _, names in os.walk(install_dir)
                   for n in names)
        print(f"installed {size / 1048576:.0f} MB in {took:.1f}s; peak_rss_kb={peak} "
              f"(welcome page: {before})", flush=True)
        run.click(FINISH, "closebtn")
        run.wait_exit(20)


if __name__ == "__main__":
    sys.exit(harness.main({"bench_memory": scenario_bench_memory}, __file__, limit=BENCH_LIMIT + 60))
