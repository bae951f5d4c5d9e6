#!/usr/bin/env python3
"""`make valgrind`: the PE32+ image booted in dxe-sim under valgrind memcheck
across the boots of the driver tests' fault sweeps, each as it is and with
each firmware call the driver makes in it failing: the first call of each
service, and its last when it makes more than one.

The boots come from tests/support/fault_sweep_boots.inc (the table the
sweeps run), the services that can fail from host/firmware/services.inc. A
quick run of the linked driver per boot (every service set to fail at a call
it never reaches, so nothing fails) gives the number of calls of each
service. Runs go VALGRIND_JOBS at a time (default: the cores); any memcheck
error, leak, or a dxe-sim exit other than 0 fails, with the run's options
and log.

  scripts/valgrind-matrix.py [BUILD_DIR]     (default build)
"""
import concurrent.futures
import json
import os
import re
import subprocess
import sys
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
# Far beyond any boot's calls: the fault is set, so the report counts the
# calls, and never fires.
NEVER = 1000000

# The trapped MMIO handler needs exact registers at each access: without
# both vex options, a fault inside a block chased into a callee reports a
# stale RIP.
VALGRIND = ["valgrind", "-q", "--error-exitcode=99", "--leak-check=full",
            "--vex-iropt-register-updates=allregs-at-mem-access", "--vex-guest-chase=no"]


def read(path):
    with open(os.path.join(ROOT, path), encoding="utf-8") as handle:
        return handle.read()


def sweep_boots():
    rows = re.findall(r'^SWEEP_BOOT\((\w+),\s*((?:"[^"]*"\s*)+),', read("tests/support/fault_sweep_boots.inc"),
                      re.MULTILINE)
    return [(name, "".join(re.findall(r'"([^"]*)"', text)).split()) for name, text in rows]


def failable_services():
    rows = re.findall(r'^SERVICE\((\w+),\s*\w+,\s*(\w+),', read("host/firmware/services.inc"), re.MULTILINE)
    return [name for name, failure in rows if failure != "Never"]


def call_counts(dxe_sim, options, services):
    faults = [argument for service in services for argument in ("--fail", f"{service}:{NEVER}")]
    run = subprocess.run([dxe_sim, "--json", *options, *faults], capture_output=True, text=True, check=True)
    report = json.loads(run.stdout)
    return {fault["service"]: fault["calls"] for fault in report["faults"]}


def matrix(dxe_sim):
    services = failable_services()
    runs = []
    for name, options in sweep_boots():
        runs.append((name, options))
        for service, calls in call_counts(dxe_sim, options, services).items():
            for n in sorted({1, calls}) if calls else []:
                runs.append((f"{name} {service}:{n}", options + ["--fail", f"{service}:{n}"]))
    return runs


def memcheck(dxe_sim, image, run):
    name, options = run
    result = subprocess.run(VALGRIND + [dxe_sim, "--efi", image, *options], capture_output=True, text=True)
    return name, options, result


def main():
    build = sys.argv[1] if len(sys.argv) > 1 else "build"
    dxe_sim = os.path.join(build, "bin", "dxe-sim")
    image = os.path.join(build, "efi", "QuenlarSbDxe.efi")
    jobs = int(os.environ.get("VALGRIND_JOBS") or os.cpu_count() or 1)
    runs = matrix(dxe_sim)
    if not runs:
        sys.exit("valgrind: no boots in tests/support/fault_sweep_boots.inc")
    started = time.monotonic()
    failed = []
    with concurrent.futures.ThreadPoolExecutor(max_workers=jobs) as pool:
        for name, options, result in pool.map(lambda run: memcheck(dxe_sim, image, run), runs):
            if result.returncode != 0:
                failed.append(name)
                print(f"valgrind: {name}: exit {result.returncode}: dxe-sim --efi {image} {' '.join(options)}")
                print(result.stderr, end="")
    seconds = time.monotonic() - started
    print(f"valgrind: {len(runs)} boots of the image, {jobs} at a time, in {seconds:.0f}s: "
          + (f"{len(failed)} failed" if failed else "no error"))
    if failed:
        sys.exit(1)


if __name__ == "__main__":
    main()
