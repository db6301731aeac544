# One-word commands over the CMake presets.
.PHONY: deps build run test fuzz check bench package package-install-check clean format windows test-windows

deps:
	@bash scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

# The desktop program in a ready sample world under build/sample-world (made once); without a
# display the same world is patched headlessly with tavrinel-cli. Only the programs are built.
run: deps
	@if [ -z "$$DISPLAY$$WAYLAND_DISPLAY" ]; then bash scripts/run-headless; else bash scripts/run-desktop; fi

test: build
	@ctest --preset dev
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan
	@bash scripts/install-deps --no-update --fuzz
	@bash scripts/fuzz 20

# Each fuzz target for FUZZ_SECONDS (default 60).
fuzz: deps
	@bash scripts/install-deps --fuzz
	@bash scripts/fuzz $(or $(FUZZ_SECONDS),60)

check: deps
	@bash scripts/install-deps --check
	@bash scripts/check

bench: deps
	@bash scripts/install-deps --bench
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@bash bench/run

# The Debian package under build-package/, checked by the desktop and AppStream validators and
# lintian; package-install-check installs it, runs its tavrinel-cli and removes it again.
package: deps
	@bash scripts/install-deps --package
	@cmake --preset package >/dev/null
	@cmake --build --preset package
	@umask 022 && cpack --preset package
	@bash scripts/check-package

package-install-check: package
	@bash scripts/check-package --install

# tavrinel-cli.exe for 64-bit Windows, cross-built with mingw-w64, and its zip under
# build-windows/; test-windows runs the core and CLI tests and a round trip under wine.
windows: deps
	@bash scripts/install-deps --windows
	@bash scripts/windows build

test-windows: windows
	@bash scripts/windows test

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-release build-fuzz build-package build-windows
