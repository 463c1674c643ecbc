# Thin wrapper over the CMake presets.
.PHONY: all build test demo asan-test clean fuzz

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

test: build
	ctest --preset dev

asan-test:
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# Each fuzz target for FUZZ_SECONDS with libFuzzer (clang); see fuzz/run.sh.
FUZZ_SECONDS ?= 60
fuzz:
	bash fuzz/run.sh $(FUZZ_SECONDS)

demo: build
	bash tools/demo.sh build

clean:
	rm -rf build build-asan build-fuzz
