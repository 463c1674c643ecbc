# Thin wrapper over the CMake presets. Plain `make` builds the programs only
# (no test, no boot medium, no GoogleTest needed); `make medium` builds the
# boot medium's i486 kernel and program too; `make test` configures and
# builds the test program (and the medium, which the boot checks boot) and
# runs the tests; `make bench` builds and runs the benchmarks (in
# build-bench, a build without the tests). `make lint` runs the style and
# static checks (tools/lint.sh).
# `make demo`, `make medium`, `make test`, `make bench`, `make fuzz`, `make lint` and `make package` first
# install the Debian packages they need when missing (tools/install-deps.sh; as
# root, or it names what is missing). On a machine without make, `sh make.sh
# TARGET` installs it first.
.PHONY: all build medium test demo asan-test bench fuzz lint clean install-deps package

DEPS := bash tools/install-deps.sh
# Parallel jobs for the build and for ctest: every processor unless told (make JOBS=2).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Arguments for the benchmark program (make bench BENCH_ARGS=--benchmark_filter=Process).
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

all: build

# The build folder keeps the tests configured once `make test` asked for them.
build:
	cmake --preset dev
	cmake --build --preset dev --parallel $(JOBS)

medium:
	$(DEPS) build medium
	$(MAKE) --no-print-directory build
	cmake --build --preset dev --parallel $(JOBS) --target medium

test:
	$(DEPS) build test
	cmake --preset dev -DBUILD_TESTING=ON
	$(MAKE) --no-print-directory build
	cmake --build --preset dev --parallel $(JOBS) --target romburn_tests
	ctest --preset dev --parallel $(JOBS)

asan-test:
	$(DEPS) build test
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	cmake --build --preset asan --parallel $(JOBS) --target romburn_tests
	ctest --preset asan --parallel $(JOBS)

bench:
	$(DEPS) build bench
	cmake --preset bench
	cmake --build --preset bench --parallel $(JOBS)
	build-bench/romburn_bench $(BENCH_ARGS)
	build-bench/trace_bench $(BENCH_ARGS)

# clang-format (check only), clang-tidy and shellcheck; see tools/lint.sh.
lint:
	$(DEPS) build lint
	cmake --preset dev
	JOBS=$(JOBS) bash tools/lint.sh build

# Each fuzz target for FUZZ_SECONDS with libFuzzer (clang); see fuzz/run.sh.
FUZZ_SECONDS ?= 60
fuzz:
	$(DEPS) build fuzz
	JOBS=$(JOBS) bash fuzz/run.sh $(FUZZ_SECONDS)

demo:
	$(DEPS) build
	$(MAKE) --no-print-directory build
	bash tools/demo.sh build

# Every set the script knows: the programs, the tests, the benchmarks, the
# fuzz targets, the linters, the package, the fresh-machine check.
install-deps:
	$(DEPS) build medium test bench fuzz lint package ninja fresh

# build/romburn_X.Y.Z_ARCH.deb, with the boot medium's kernel and program.
package:
	$(DEPS) build medium package
	$(MAKE) --no-print-directory build
	cmake --build --preset dev --parallel $(JOBS) --target medium
	cmake --build --preset dev --target package

clean:
	rm -rf build build-asan build-bench build-fuzz
