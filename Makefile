# One-word commands over the CMake presets.
.PHONY: deps build run test check bench clean format

deps:
	@bash scripts/install-deps

build: deps
	@cmake --preset dev >/dev/null
	@cmake --build --preset dev

run: build
	@if [ -x build/bin/tavrinel ]; then build/bin/tavrinel; else build/bin/tavrinel-cli --help; fi

test: build
	@ctest --preset dev
	@cmake --preset asan >/dev/null
	@cmake --build --preset asan
	@ctest --preset asan

check: deps
	@bash scripts/install-deps --check
	@bash scripts/check

bench: deps
	@bash scripts/install-deps --bench
	@cmake --preset release >/dev/null
	@cmake --build --preset release
	@bash bench/run

format:
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	@rm -rf build build-asan build-release
