#!/usr/bin/env bash
# Mutation check of the scenario folder: applies one-rule mutants of the
# driver, one at a time, to a scratch copy of the source tree outside the
# repository, rebuilds dxe-sim and the PE32+ image there, and runs every
# scenario file of scenarios/ on both builds. A mutant is caught when at least
# one scenario run fails; the script fails when a mutant survives.
#
#   scripts/mutants.sh [SCRATCH_DIR [MUTANT...]]
#
# SCRATCH_DIR defaults to a new directory in /tmp; MUTANT names the mutants
# to apply (default: every one). Besides the scenario files, each mutant's
# line says which of three other checks catch it: `make test` in the scratch
# copy (MUTANTS_MAKE_TEST=0 leaves it out, as it rebuilds every test), the
# report diff (the --json reports of the scenario runs differ from those of
# the unmutated copy) and the recorded misuse (a run's report holds errors
# that the unmutated copy's does not).
#
# Scenario files that already fail on the unmutated copy are reported and
# left out of the count, so that a state the simulated firmware cannot set up
# yet does not pass for a catch. A mutant that is a driver the firmware must
# accept (its expectation "not-flagged:REGEX") is no catch to look for: it
# fails the check when any of its runs records misuse matching REGEX.
set -euo pipefail

REPO="$(cd "$(dirname "$0")/.." && pwd)"
SCRATCH="${1:-$(mktemp -d /tmp/quenlar-mutants.XXXXXX)}"
JOBS="${JOBS:-3}"
MAKE_TEST="${MUTANTS_MAKE_TEST:-1}"
shift || true
ONLY=("$@")
SRC="$SCRATCH/src"
BUILD="$SRC/build"

# Five words per mutant: its name, the file, the text, its replacement and
# what the check expects of it: "caught", or "not-flagged:REGEX" for a driver
# that breaks no rule of the one REGEX matches. The text must occur exactly
# once in the file; \n stands for a line break.
MUTANTS=(
  ready-to-boot-at-callback driver/driver_entry.cpp
  'EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CloseOwnEvent' 'EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CloseOwnEvent'
  caught
  ready-to-boot-context driver/driver_entry.cpp
  'CloseOwnEvent, nullptr,' 'CloseOwnEvent, &gSbDriver,'
  caught
  variable-warning-is-error driver/board_setup.cpp
  '(EFI_ERROR(Status) ||' '(Status != EFI_SUCCESS ||'
  caught
  pci-io-event-kept-open driver/protocol_notify.cpp
  '  if (Event != nullptr) {\n    (VOID) gBootServices->CloseEvent(Event);'
  '  if (Event == nullptr) {\n    (VOID) gBootServices->CloseEvent(Event);'
  caught
  ready-to-boot-event-kept-open driver/protocol_notify.cpp
  '  (VOID) Context;\n  (VOID) gBootServices->CloseEvent(Event);\n}'
  '  (VOID) Context;\n  (VOID) Event;\n}'
  caught
  list-ignores-board driver/device_list.cpp
  'if (TextEqual(BoardDeviceText[Row].BoardName, BoardName)) {'
  'if (TextEqual(BoardDeviceText[Row].BoardName, BoardName) || BoardName != nullptr) {'
  caught
  owned-window-claimed driver/mmio_windows.cpp
  ', &ReportedType, Summary) || Owner != nullptr) {' ', &ReportedType, Summary)) {'
  caught
  span-pass-skipped driver/mmio_windows.cpp
  'if ((Descriptor.Attributes & EFI_MEMORY_UC) == 0) {'
  'if ((Descriptor.Attributes & EFI_MEMORY_UC) == ~0ULL) {'
  caught
  entry-leaves-tpl-raised driver/driver_entry.cpp
  '  Status = StartDeviceList();\n'
  '  (VOID) gBootServices->RaiseTPL(TPL_NOTIFY);\n  Status = StartDeviceList();\n'
  caught
  setup-read-asks-attributes driver/board_setup.cpp
  '  EFI_STATUS Status =\n      gRuntimeServices->GetVariable(VariableName, &VendorGuid, nullptr, &DataSize, SetupData);'
  '  UINT32 Attributes = 0;\n  EFI_STATUS Status =\n      gRuntimeServices->GetVariable(VariableName, &VendorGuid, &Attributes, &DataSize, SetupData);'
  caught
  ready-to-boot-at-high-level driver/driver_entry.cpp
  'EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CloseOwnEvent' 'EVT_NOTIFY_SIGNAL, TPL_HIGH_LEVEL, CloseOwnEvent'
  'not-flagged:with notify TPL'
  device-list-before-windows driver/driver_entry.cpp
  '  (VOID) ReserveMmioWindows(ImageHandle);\n  DisableUsbPorts();\n\n  Status = StartDeviceList();'
  '  Status = StartDeviceList();\n  (VOID) ReserveMmioWindows(ImageHandle);\n  DisableUsbPorts();'
  caught
)

echo "scratch copy: $SRC"
rm -rf "$SRC"
mkdir -p "$SRC"
# The tracked and the new files of the working tree, without any build.
(cd "$REPO" && git ls-files -co --exclude-standard -z | grep -zv '^build/' |
  xargs -0 tar -cf - ) | tar -xf - -C "$SRC"

build() {
  cmake --build "$BUILD" --target dxe-sim quenlar_efi -j "$JOBS" >"$SCRATCH/build.log" 2>&1
}

# Prints the scenario runs that fail, one "FILE BUILD" line each, and keeps
# each run's --json report in REPORTS as FILE.BUILD.json.
failing_runs() {
  local Reports="$1" Scenario Name
  rm -rf "$Reports"
  mkdir -p "$Reports"
  for Scenario in "$SRC"/scenarios/*.json; do
    Name="$(basename "$Scenario")"
    "$BUILD/bin/dxe-sim" --json --scenario "$Scenario" >"$Reports/$Name.linked.json" 2>/dev/null ||
      echo "$Name linked"
    "$BUILD/bin/dxe-sim" --json --scenario "$Scenario" --efi "$BUILD/efi/QuenlarSbDxe.efi" \
      >"$Reports/$Name.image.json" 2>/dev/null || echo "$Name image"
  done
}

# "make test" of the scratch copy: 0 when it passes.
make_test() {
  (cd "$SRC" && make test JOBS="$JOBS") >"$SCRATCH/make-test.log" 2>&1
}

# The reports of MUTANT that differ from those of BASE, and the runs whose
# report holds errors that BASE's does not, as "DIFFERING MISUSED FIRST" on
# one line (FIRST: the first new error, or -); with a REGEX, the count of
# errors matching it as a fourth word.
compare_reports() {
  python3 - "$1" "$2" "${3:-}" <<'PY'
import json, os, re, sys
base, mutant, pattern = sys.argv[1], sys.argv[2], sys.argv[3]
differing = misused = matching = 0
first = "-"
for name in sorted(os.listdir(mutant)):
    here = open(os.path.join(mutant, name)).read()
    there_path = os.path.join(base, name)
    there = open(there_path).read() if os.path.exists(there_path) else ""
    differing += here != there
    try:
        errors = json.loads(here).get("errors", [])
    except ValueError:
        errors = []
    try:
        before = json.loads(there).get("errors", [])
    except ValueError:
        before = []
    new = [error for error in errors if error not in before]
    if new:
        misused += 1
        if first == "-":
            first = new[0]
    if pattern:
        matching += sum(1 for error in errors if re.search(pattern, error))
print(differing, misused, first, matching, sep="\t")
PY
}

# TEXT replaced by REPLACEMENT in FILE, exactly once, or an error.
mutate() {
  python3 - "$1" "$2" "$3" <<'PY'
import sys
path, text, replacement = sys.argv[1], sys.argv[2].replace("\\n", "\n"), sys.argv[3].replace("\\n", "\n")
source = open(path).read()
if source.count(text) != 1:
    sys.exit(f"{path}: the text of the mutant occurs {source.count(text)} times, not once")
open(path, "w").write(source.replace(text, replacement))
PY
}

echo "configuring and building the unmutated copy"
cmake --preset default -S "$SRC" >"$SCRATCH/configure.log" 2>&1
build || { echo "the unmutated copy does not build; see $SCRATCH/build.log"; exit 1; }
BASELINE="$(failing_runs "$SCRATCH/reports.base")"
if [[ -n "$BASELINE" ]]; then
  echo "failing without a mutant (not counted):"
  sed 's/^/  /' <<<"$BASELINE"
fi
if [[ "$MAKE_TEST" == 1 ]]; then
  echo "running make test on the unmutated copy"
  if ! make_test; then
    echo "make test fails without a mutant; its column is left out (see $SCRATCH/make-test.log)"
    MAKE_TEST=0
  fi
fi

Survivors=0
Count=0
for ((Index = 0; Index < ${#MUTANTS[@]}; Index += 5)); do
  Name="${MUTANTS[Index]}"
  File="${MUTANTS[Index + 1]}"
  Text="${MUTANTS[Index + 2]}"
  Replacement="${MUTANTS[Index + 3]}"
  Expect="${MUTANTS[Index + 4]}"
  if [[ ${#ONLY[@]} -gt 0 && ! " ${ONLY[*]} " =~ " $Name " ]]; then
    continue
  fi
  Count=$((Count + 1))
  cp "$SRC/$File" "$SCRATCH/original"
  mutate "$SRC/$File" "$Text" "$Replacement"
  if ! build; then
    echo "$Name: does not build; see $SCRATCH/build.log"
    cp "$SCRATCH/original" "$SRC/$File"
    exit 1
  fi
  Caught="$(comm -13 <(sort <<<"$BASELINE") <(failing_runs "$SCRATCH/reports.mutant" | sort) |
    sed '/^$/d')"
  Pattern=""
  [[ "$Expect" == not-flagged:* ]] && Pattern="${Expect#not-flagged:}"
  IFS=$'\t' read -r Differing Misused FirstError Matching \
    < <(compare_reports "$SCRATCH/reports.base" "$SCRATCH/reports.mutant" "$Pattern")
  Tests="not run"
  if [[ "$MAKE_TEST" == 1 ]]; then
    if make_test; then Tests="does not catch it"; else Tests="catches it"; fi
  fi
  if [[ -n "$Pattern" ]]; then
    if [[ "$Matching" -gt 0 ]]; then
      echo "$Name: FLAGGED: $Matching error(s) match \"$Pattern\", a rule it does not break"
      Survivors=$((Survivors + 1))
    else
      echo "$Name: not flagged for \"$Pattern\", as it must not be"
    fi
  elif [[ -n "$Caught" ]]; then
    echo "$Name: caught by $(wc -l <<<"$Caught") run(s), first $(head -n 1 <<<"$Caught")"
  else
    echo "$Name: SURVIVED"
    Survivors=$((Survivors + 1))
  fi
  Misuse="$Misused run(s)"
  [[ "$Misused" -gt 0 ]] && Misuse+=", first: $FirstError"
  echo "  scenario files: $([[ -n "$Caught" ]] && echo "catch it ($(wc -l <<<"$Caught") run(s))" ||
    echo "do not catch it")"
  echo "  make test:      $Tests"
  echo "  report diff:    $Differing of the runs' reports differ"
  echo "  misuse:         $Misuse"
  cp "$SCRATCH/original" "$SRC/$File"
done
build
echo "$((Count - Survivors)) of $Count mutants as expected"
[[ $Survivors -eq 0 ]]
