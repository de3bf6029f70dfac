# Top-level entry points. `make check` is what CI runs.
JOBS ?= $(shell nproc)
CHECK_DIR := build/check
RELEASE_DIR := build/release

.PHONY: setup check build bench demo reliability clean

setup:
	@scripts/setup

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, a short fuzz run, then every test.
check: setup
	@cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENNEL_SANITIZE=ON >/dev/null
	@cmake --build $(CHECK_DIR) -j $(JOBS)
	@scripts/fuzz-smoke
	@cd $(CHECK_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)

build: setup
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

bench: build
	@set -e; for b in $(RELEASE_DIR)/bench/*/bench_*; do \
		[ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

reliability: setup
	@FUZZ_SECONDS=300 scripts/fuzz-smoke
	@set -e; for r in scripts/reliability.d/*; do [ ! -x "$$r" ] || "$$r"; done

demo: build
	@if [ -x scripts/demo ]; then scripts/demo; else \
		echo "The report arrives later; 'make build' gives the libraries and tests in $(RELEASE_DIR)."; fi

clean:
	rm -rf build
