# Thin wrapper over the CMake presets. Plain `make` builds the programs only;
# `make test` builds the test program too and runs the tests, `make bench`
# builds and runs the benchmarks (in build-bench, a build without the tests).
.PHONY: all build test demo asan-test bench clean

# Parallel jobs for the build and for ctest: every processor unless told (make JOBS=2).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
# Arguments for the benchmark program (make bench BENCH_ARGS=--benchmark_filter=Process).
BENCH_ARGS ?= --benchmark_repetitions=5 --benchmark_report_aggregates_only=true

all: build

build:
	cmake --preset dev
	cmake --build --preset dev --parallel $(JOBS)

test: build
	cmake --build --preset dev --parallel $(JOBS) --target romburn_tests
	ctest --preset dev --parallel $(JOBS)

asan-test:
	cmake --preset asan
	cmake --build --preset asan --parallel $(JOBS)
	cmake --build --preset asan --parallel $(JOBS) --target romburn_tests
	ctest --preset asan --parallel $(JOBS)

bench:
	cmake --preset bench
	cmake --build --preset bench --parallel $(JOBS)
	build-bench/romburn_bench $(BENCH_ARGS)

demo: build
	bash tools/demo.sh build

clean:
	rm -rf build build-asan build-bench
