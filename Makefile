# Thin wrapper over the CMake presets. Plain `make` builds the programs only;
# `make test` builds the test program too and runs the tests.
.PHONY: all build test demo asan-test clean

# Parallel jobs for the build and for ctest: every processor unless told (make JOBS=2).
JOBS ?= $(shell nproc 2>/dev/null || echo 2)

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

demo: build
	bash tools/demo.sh build

clean:
	rm -rf build build-asan
