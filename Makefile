# Thin wrapper over the CMake presets. `make demo`, `make test` and
# `make package` first install the Debian packages they need when missing
# (tools/install-deps.sh; as root, or it names what is missing).
.PHONY: all build test demo asan-test clean install-deps package

DEPS := bash tools/install-deps.sh

all: build

build:
	cmake --preset dev
	cmake --build --preset dev

test:
	$(DEPS) build test
	$(MAKE) --no-print-directory build
	ctest --preset dev

asan-test:
	$(DEPS) build test
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

demo:
	$(DEPS) build
	$(MAKE) --no-print-directory build
	bash tools/demo.sh build

# Every set the script knows: the programs, the tests, the benchmarks, the package.
install-deps:
	$(DEPS) build test bench package

# build/romburn_X.Y.Z_ARCH.deb
package:
	$(DEPS) build package
	$(MAKE) --no-print-directory build
	cmake --build --preset dev --target package

clean:
	rm -rf build build-asan
