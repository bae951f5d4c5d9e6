#!/usr/bin/env bash
# Mutation check of the scenario folder: applies one-rule mutants of the
# driver, one at a time, to a scratch copy of the source tree outside the
# repository, rebuilds dxe-sim and the PE32+ image there, and runs every
# scenario file of scenarios/ on both builds. A mutant is caught when at least
# one scenario run fails; the script fails when a mutant survives.
#
#   scripts/mutants.sh [SCRATCH_DIR]     (default: a new directory in /tmp)
#
# Scenario files that already fail on the unmutated copy are reported and
# left out of the count, so that a state the simulated firmware cannot set up
# yet does not pass for a catch.
set -euo pipefail

REPO="$(cd "$(dirname "$0")/.." && pwd)"
SCRATCH="${1:-$(mktemp -d /tmp/quenlar-mutants.XXXXXX)}"
JOBS="${JOBS:-3}"
SRC="$SCRATCH/src"
BUILD="$SRC/build"

# Four words per mutant: its name, the file, the text and its replacement.
# The text must occur exactly once in the file; \n stands for a line break.
MUTANTS=(
  ready-to-boot-at-callback driver/driver_entry.cpp
  'EVT_NOTIFY_SIGNAL, TPL_NOTIFY, CloseOwnEvent' 'EVT_NOTIFY_SIGNAL, TPL_CALLBACK, CloseOwnEvent'
  ready-to-boot-context driver/driver_entry.cpp
  'CloseOwnEvent, nullptr,' 'CloseOwnEvent, &gSbDriver,'
  variable-warning-is-error driver/board_setup.cpp
  '(EFI_ERROR(Status) ||' '(Status != EFI_SUCCESS ||'
  pci-io-event-kept-open driver/protocol_notify.cpp
  '  if (Event != nullptr) {\n    (VOID) gBootServices->CloseEvent(Event);'
  '  if (Event == nullptr) {\n    (VOID) gBootServices->CloseEvent(Event);'
  ready-to-boot-event-kept-open driver/protocol_notify.cpp
  '  (VOID) Context;\n  (VOID) gBootServices->CloseEvent(Event);\n}'
  '  (VOID) Context;\n  (VOID) Event;\n}'
  list-ignores-board driver/device_list.cpp
  'if (TextEqual(BoardDeviceText[Row].BoardName, BoardName)) {'
  'if (TextEqual(BoardDeviceText[Row].BoardName, BoardName) || BoardName != nullptr) {'
  owned-window-claimed driver/mmio_windows.cpp
  ', &ReportedType, Summary) || Owner != nullptr) {' ', &ReportedType, Summary)) {'
  span-pass-skipped driver/mmio_windows.cpp
  'if ((Descriptor.Attributes & EFI_MEMORY_UC) == 0) {'
  'if ((Descriptor.Attributes & EFI_MEMORY_UC) == ~0ULL) {'
  device-list-before-windows driver/driver_entry.cpp
  '  (VOID) ReserveMmioWindows(ImageHandle);\n  DisableUsbPorts();\n\n  Status = StartDeviceList();'
  '  Status = StartDeviceList();\n  (VOID) ReserveMmioWindows(ImageHandle);\n  DisableUsbPorts();'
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

# Prints the scenario runs that fail, one "FILE BUILD" line each.
failing_runs() {
  local Scenario
  for Scenario in "$SRC"/scenarios/*.json; do
    "$BUILD/bin/dxe-sim" --json --scenario "$Scenario" >/dev/null 2>&1 ||
      echo "$(basename "$Scenario") linked"
    "$BUILD/bin/dxe-sim" --json --scenario "$Scenario" --efi "$BUILD/efi/QuenlarSbDxe.efi" \
      >/dev/null 2>&1 || echo "$(basename "$Scenario") image"
  done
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
BASELINE="$(failing_runs)"
if [[ -n "$BASELINE" ]]; then
  echo "failing without a mutant (not counted):"
  sed 's/^/  /' <<<"$BASELINE"
fi

Survivors=0
Count=$((${#MUTANTS[@]} / 4))
for ((Index = 0; Index < ${#MUTANTS[@]}; Index += 4)); do
  Name="${MUTANTS[Index]}"
  File="${MUTANTS[Index + 1]}"
  Text="${MUTANTS[Index + 2]}"
  Replacement="${MUTANTS[Index + 3]}"
  cp "$SRC/$File" "$SCRATCH/original"
  mutate "$SRC/$File" "$Text" "$Replacement"
  if ! build; then
    echo "$Name: does not build; see $SCRATCH/build.log"
    cp "$SCRATCH/original" "$SRC/$File"
    exit 1
  fi
  Caught="$(comm -13 <(sort <<<"$BASELINE") <(failing_runs | sort) | sed '/^$/d')"
  if [[ -n "$Caught" ]]; then
    echo "$Name: caught by $(wc -l <<<"$Caught") run(s), first $(head -n 1 <<<"$Caught")"
  else
    echo "$Name: SURVIVED"
    Survivors=$((Survivors + 1))
  fi
  cp "$SCRATCH/original" "$SRC/$File"
done
build
echo "$((Count - Survivors)) of $Count mutants caught"
[[ $Survivors -eq 0 ]]
