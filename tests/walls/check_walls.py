#!/usr/bin/env python3
"""Checks the walls between the libraries of the tree.

Each library may include the headers of its own folder and of the folders
that ALLOWED names for it, and nothing else. Two checks, both against that
intent:
- compile probes: for every library and every folder, a file that includes
  one header of the folder is compiled with the library's include
  directories (as the build gives them); it must compile when the folder is
  allowed and fail with "file not found" when it is not, so an include across
  a wall fails to build;
- the sources: every quoted include of a folder's own files names an allowed
  folder, and the allowed folders form no cycle.

Usage: check_walls.py SOURCE_DIR FLAGS_DIR CXX
FLAGS_DIR holds LIBRARY.includes, the include directories of each library,
one per line (written by the build).
"""
import concurrent.futures
import os
import pathlib
import subprocess
import tempfile
import sys

# A folder as included ("uefi/...") and where its headers lie.
FOLDERS = {
    "uefi": "include/uefi",
    "support": "include/support",
    "devpath_text": "include/devpath_text",
    "driver": "include/driver",
    "host/text": "host/text",
    "host/pi": "host/pi",
    "host/decode": "host/decode",
    "host/firmware_file": "host/firmware_file",
    "host/hardware": "host/hardware",
    "host/firmware": "host/firmware",
    "host/image": "host/image",
    "host/scenario": "host/scenario",
    "tools/common": "tools/common",
    "tools/devpath": "tools/devpath",
    "tools/dxe-sim": "tools/dxe-sim",
    "tools/fwpack": "tools/fwpack",
}

# Private headers of a firmware library: included under the same prefix as
# its public ones, and seen by the library alone.
PRIVATE = {
    "quenlar_support": "support",
    "quenlar_devpath": "devpath_text",
    "quenlar_driver": "driver",
}

BASE = ["uefi"]
FIRMWARE_SUPPORT = BASE + ["support"]
CONVERTER = FIRMWARE_SUPPORT + ["devpath_text"]
PI = BASE + ["host/pi"]
TEXT = PI + ["host/text"]
DECODE = TEXT + CONVERTER[1:] + ["host/decode"]
FWFILE = TEXT + ["host/firmware_file"]
HARDWARE = PI + ["host/hardware"]
FIRMWARE = TEXT + HARDWARE[1:] + ["support", "host/firmware"]
IMAGE = PI + HARDWARE[1:] + ["host/image"]
SCENARIO = sorted(set(DECODE + FWFILE + FIRMWARE + IMAGE + ["driver", "host/scenario"]))

# Library: (its own source folder, the folders it may include).
ALLOWED = {
    "quenlar_support": ("support", FIRMWARE_SUPPORT),
    "quenlar_devpath": ("devpath_text", CONVERTER),
    "quenlar_driver": ("driver", CONVERTER + ["driver"]),
    "quenlar_text": ("host/text", TEXT),
    "quenlar_pi": ("host/pi", PI),
    "quenlar_decode": ("host/decode", DECODE),
    "quenlar_fwfile": ("host/firmware_file", FWFILE),
    "quenlar_hardware": ("host/hardware", HARDWARE),
    "quenlar_firmware": ("host/firmware", FIRMWARE),
    "quenlar_image": ("host/image", IMAGE),
    "quenlar_scenario": ("host/scenario", SCENARIO),
    "devpath": ("tools/devpath", DECODE + FIRMWARE + ["tools/common", "tools/devpath"]),
    "dxe-sim": ("tools/dxe-sim", SCENARIO + ["tools/common", "tools/dxe-sim"]),
    "fwpack": ("tools/fwpack", FWFILE + ["tools/common", "tools/fwpack"]),
}


def probe_header(source: pathlib.Path, folder: str):
    """One header of the folder; None for a folder of sources alone."""
    headers = sorted(p.name for p in (source / FOLDERS[folder]).glob("*.h"))
    return f"{folder}/{headers[0]}" if headers else None


def private_header(source: pathlib.Path, folder: str) -> str:
    headers = sorted(p.name for p in (source / folder).glob("*.h"))
    return f"{folder}/{headers[0]}"


def compiles(cxx: str, includes: list[str], header: str):
    flags = [f"-I{directory}" for directory in includes]
    # From an empty folder: a quoted include looks beside the including
    # file first, which for standard input is the working folder.
    with tempfile.TemporaryDirectory() as empty:
        run = subprocess.run([cxx, "-std=c++20", "-fsyntax-only", "-x", "c++", *flags, "-"],
                             input=f'#include "{header}"\n', capture_output=True, text=True,
                             cwd=empty)
    return run.returncode == 0, run.stderr


def probe(cxx, library, includes, header, allowed_here):
    ok, errors = compiles(cxx, includes, header)
    if allowed_here and not ok:
        return f"{library}: cannot include {header}: {errors.strip()}"
    if not allowed_here and ok:
        return f"{library}: includes {header} across a wall"
    if not allowed_here and "file not found" not in errors:
        return f"{library}: {header} fails for another reason: {errors.strip()}"
    return None


def probe_walls(source, flags_dir, cxx, problems):
    jobs = []
    for library, (_, allowed) in ALLOWED.items():
        includes = (flags_dir / f"{library}.includes").read_text().split()
        for folder in FOLDERS:
            header = probe_header(source, folder)
            if header is not None:
                jobs.append((library, includes, header, folder in allowed))
        for owner, folder in PRIVATE.items():
            jobs.append((library, includes, private_header(source, folder), owner == library))
    with concurrent.futures.ThreadPoolExecutor(os.cpu_count()) as pool:
        results = pool.map(lambda job: probe(cxx, *job), jobs)
        problems.extend(problem for problem in results if problem is not None)


# Sources that build into a library of their own within another's folder.
OWN_TARGET_SOURCES = {
    # The driver's hardware access served by the simulated firmware.
    "host/firmware/sim_hardware_access.cpp": FIRMWARE + ["driver"],
}


def included_folder(name: str):
    for folder in sorted(FOLDERS, key=len, reverse=True):
        if name.startswith(folder + "/"):
            return folder
    return None


def check_sources(source, problems):
    for library, (own, allowed) in ALLOWED.items():
        for path in sorted((source / own).glob("*")):
            if path.suffix not in (".cpp", ".h", ".inc"):
                continue
            allowed_here = OWN_TARGET_SOURCES.get(str(path.relative_to(source)), allowed)
            for number, line in enumerate(path.read_text().splitlines(), 1):
                if not line.startswith('#include "'):
                    continue
                folder = included_folder(line.split('"')[1])
                if folder is not None and folder not in allowed_here and folder != own:
                    problems.append(f"{path.relative_to(source)}:{number}: {library} "
                                    f"may not include {folder}")


def check_no_cycle(problems):
    owner = {own: library for library, (own, _) in ALLOWED.items()}
    uses = {own: {f for f in allowed if f != own and f in owner}
            for own, (_, allowed) in ((o, ALLOWED[l]) for o, l in owner.items())}
    for folder in uses:
        seen, stack = set(), list(uses[folder])
        while stack:
            current = stack.pop()
            if current == folder:
                problems.append(f"{folder} depends on itself through its dependencies")
                break
            if current not in seen:
                seen.add(current)
                stack.extend(uses.get(current, ()))


def main():
    source, flags_dir, cxx = pathlib.Path(sys.argv[1]), pathlib.Path(sys.argv[2]), sys.argv[3]
    problems = []
    check_sources(source, problems)
    check_no_cycle(problems)
    probe_walls(source, flags_dir, cxx, problems)
    for problem in problems:
        print(problem)
    print(f"{len(ALLOWED)} libraries, {len(FOLDERS)} folders: "
          f"{'walls hold' if not problems else f'{len(problems)} problem(s)'}")
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
