#!/usr/bin/python3
"""Runs every GoogleTest program of a build whole, with its tests shuffled and
repeated, in one process each: ctest runs one test per process, which hides
tests that depend on each other's leftovers.

Each run shuffles with a fresh random seed and prints it, so that a test
that depends on the order cannot hide behind one fixed order; --seed gives
the seed of a failed run back for replay.

usage: whole.py BUILD_DIR [--exclude REGEX] [--jobs N] [--repeat N] [--seed N]
"""
import argparse
import concurrent.futures
import json
import os
import random
import re
import subprocess
import sys
import time


def programs(build_dir):
    out = subprocess.run(["ctest", "--test-dir", build_dir, "--show-only=json-v1"],
                         check=True, capture_output=True, text=True).stdout
    seen = {}
    for test in json.loads(out)["tests"]:
        if not any(a.startswith("--gtest_filter=") for a in test.get("command", [])):
            continue  # not a GoogleTest program
        # ctest runs one test a process (a filter naming one test); a filter
        # with a wildcard is the program's own choice of tests and stays.
        cmd = [a for a in test.get("command", [])
               if not (a.startswith("--gtest_filter=") and "*" not in a)
               and not a.startswith("--gtest_also_run_disabled_tests")]
        if not cmd:
            continue
        props = {p["name"]: p["value"] for p in test.get("properties", [])}
        key = tuple(cmd)
        if key not in seen:
            seen[key] = (cmd, props.get("WORKING_DIRECTORY", build_dir), props.get("ENVIRONMENT", []))
    return list(seen.values())


def with_exclude(cmd, exclude):
    """Adds the excluded pattern to the program's own filter, or as one."""
    if not exclude:
        return cmd
    for i, a in enumerate(cmd):
        if a.startswith("--gtest_filter="):
            sep = ":" if "-" in a[len("--gtest_filter="):] else "-"
            return cmd[:i] + [a + sep + exclude] + cmd[i + 1:]
    return cmd + [f"--gtest_filter=-{exclude}"]


def run(entry, extra, timeout, exclude):
    cmd, cwd, env_list = entry
    cmd = with_exclude(cmd, exclude)
    env = dict(os.environ)
    for item in env_list:
        k, _, v = item.partition("=")
        env[k] = v
    start = time.monotonic()
    try:
        p = subprocess.run(cmd + extra, cwd=cwd, env=env, capture_output=True, text=True, timeout=timeout)
        ok, out = p.returncode == 0, p.stdout + p.stderr
    except subprocess.TimeoutExpired as e:
        ok, out = False, f"timed out after {timeout} s\n{e.stdout or ''}"
    return cmd, ok, out, time.monotonic() - start


def seed(text):
    value = int(text)
    if not 1 <= value <= 99999:
        raise argparse.ArgumentTypeError(f"{value} is not a seed from 1 to 99999")
    return value


def main():
    ap = argparse.ArgumentParser()
    ap.add_argument("build_dir")
    ap.add_argument("--exclude", default="")
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--repeat", type=int, default=2)
    ap.add_argument("--timeout", type=int, default=900)
    # GoogleTest takes seeds 1 to 99999 (0 would pick one from the clock,
    # unseen by us).
    ap.add_argument("--seed", type=seed, metavar="1..99999", default=random.SystemRandom().randint(1, 99999))
    a = ap.parse_args()
    entries = programs(a.build_dir)
    print(f"whole: shuffle seed {a.seed} (replay: --seed {a.seed})", flush=True)
    extra = [f"--gtest_repeat={a.repeat}", "--gtest_shuffle", f"--gtest_random_seed={a.seed}"]
    failed = 0
    with concurrent.futures.ThreadPoolExecutor(a.jobs) as pool:
        for cmd, ok, out, secs in pool.map(lambda e: run(e, extra, a.timeout, a.exclude), entries):
            name = os.path.basename(next((c for c in reversed(cmd) if not c.startswith("--")), cmd[-1]))
            if ok:
                print(f"whole  ok    {secs:6.1f} s  {name}")
            else:
                failed += 1
                print(f"whole  FAIL  {secs:6.1f} s  {name}\n{out[-6000:]}")
    passed = len(entries) - failed
    print(f"whole: {passed} passed, {failed} failed (shuffle seed {a.seed})")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
