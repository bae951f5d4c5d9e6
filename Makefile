# Front door of the project. `make test` and `make run` are the two commands
# that matter; everything else is a convenience around CMake presets.

.PHONY: all deps configure build test run asan lint format clean efi valgrind bench

JOBS ?= $(shell nproc)

all: build

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake --preset default >/dev/null

build: configure
	@cmake --build --preset default -j $(JOBS)

test: build
	@ctest --preset default -j $(JOBS)

# The PE32+ driver image alone, with its size and the size of each section.
efi: configure
	@cmake --build --preset default --target quenlar_efi -j $(JOBS)
	@echo "build/efi/QuenlarSbDxe.efi: $$(stat -c %s build/efi/QuenlarSbDxe.efi) bytes"
	@llvm-objdump -h build/efi/QuenlarSbDxe.efi | sed -n '/^Sections:/,$$p'

# The image booted in the simulated firmware under valgrind memcheck. The
# trapped MMIO handler needs exact registers at each access: without both vex
# options, a fault inside a block chased into a callee reports a stale RIP.
valgrind: build
	@valgrind -q --error-exitcode=1 --leak-check=full \
	  --vex-iropt-register-updates=allregs-at-mem-access --vex-guest-chase=no \
	  build/bin/dxe-sim --efi build/efi/QuenlarSbDxe.efi

# Benchmarks and cost figures, never part of `make test`: the benchmark
# programs, the instruction count of one boot and the image size.
bench: configure
	@cmake --build --preset default --target quenlar_bench quenlar_efi -j $(JOBS)
	@bench/run.sh build

run: build
	@scripts/run.sh

asan: deps
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

lint: configure
	@scripts/lint.sh

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# libFuzzer targets (fuzz/), built with the fuzz preset into build/fuzz and
# each run for FUZZ_SECONDS seconds on its work corpus; any finding fails.
.PHONY: fuzz
FUZZ_SECONDS ?= 60

fuzz: deps
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

clean:
	rm -rf build
