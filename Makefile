# Thin wrapper over the CMake presets.
.PHONY: all build test demo asan-test clean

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

demo: build
	bash tools/demo.sh build

clean:
	rm -rf build build-asan
