# Front door of the project. `make test` and `make run` are the two commands
# that matter; everything else is a convenience around CMake presets.
# `make help` lists the targets: each one's "## " comment is its line there.

.PHONY: all help deps configure build test run install asan lint format clean efi valgrind bench

JOBS ?= $(shell nproc)
# `make run ARGS='--json --usb 1,0,1,1'`: the options of dxe-sim.
ARGS ?=
# `make install PREFIX=/usr DESTDIR=/tmp/stage`: where the tools, their man
# pages and completions and the driver image go.
PREFIX ?= /usr/local
DESTDIR ?=

all: build ## the default: build

help: ## this list of targets
	@echo 'Usage: make [TARGET] [VARIABLE=VALUE]...'
	@echo 'Variables: JOBS (parallel jobs), ARGS (run), PREFIX and DESTDIR (install),'
	@echo '           FUZZ_SECONDS, FUZZ_JOBS, FUZZ_TARGETS (fuzz), VALGRIND_JOBS (valgrind)'
	@echo 'Targets:'
	@sed -n 's/^\([a-z]*\):.*## \(.*\)/  \1\t\2/p' $(MAKEFILE_LIST) | expand -t 13

deps: ## install the Debian packages that any target needs
	@scripts/install-deps.sh

configure: deps ## configure the default CMake preset into build/
	@cmake --preset default >/dev/null

build: configure ## build the host tools, the tests and the PE32+ driver image
	@cmake --build --preset default -j $(JOBS)

test: build ## build, then run every test
	@ctest --preset default -j $(JOBS)

# The PE32+ driver image alone, with its size and the size of each section.
efi: configure ## the PE32+ image alone, with its size and section table
	@cmake --build --preset default --target quenlar_efi -j $(JOBS)
	@echo "build/efi/QuenlarSbDxe.efi: $$(stat -c %s build/efi/QuenlarSbDxe.efi) bytes"
	@llvm-objdump -h build/efi/QuenlarSbDxe.efi | sed -n '/^Sections:/,$$p'

# The image booted in the simulated firmware under valgrind memcheck, across
# the boots of the driver's fault sweeps, each as it is and with the first
# and the last call of each service it makes failing; VALGRIND_JOBS at a
# time (default: the cores).
valgrind: build ## the image booted in dxe-sim under memcheck, over the sweep boots
	@scripts/valgrind-matrix.py build

# Benchmarks and cost figures, never part of `make test`: the benchmark
# programs, the instruction count of one boot and the image size.
bench: configure ## benchmarks, exact instruction counts and sizes against their budgets
	@cmake --build --preset default --target quenlar_bench quenlar_efi -j $(JOBS)
	@bench/run.sh build

run: build ## boot the driver in dxe-sim and print the report; ARGS: its options
	@scripts/run.sh $(ARGS)

install: build ## install tools, man pages, completion and image (PREFIX, DESTDIR)
	@DESTDIR="$(DESTDIR)" cmake --install build --prefix "$(PREFIX)"

asan: deps ## every test under AddressSanitizer and UndefinedBehaviorSanitizer
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan -j $(JOBS)
	@ctest --preset asan -j $(JOBS)

lint: configure ## clang-format check and clang-tidy
	@scripts/lint.sh

format: ## reformat every tracked source with .clang-format
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# libFuzzer targets (fuzz/), built with the fuzz preset into build/fuzz and
# each run for FUZZ_SECONDS seconds, FUZZ_JOBS at a time, on the corpus it
# keeps in build/fuzz/corpus; any finding fails.
.PHONY: fuzz
FUZZ_SECONDS ?= 60

fuzz: deps ## every libFuzzer target for FUZZ_SECONDS seconds (default 60)
	@JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) fuzz/run.sh

clean: ## remove build/
	rm -rf build
