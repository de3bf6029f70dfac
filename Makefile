# Top-level entry points. `make check` is what CI runs.
JOBS ?= $(shell nproc)
CHECK_DIR := build/check
RELEASE_DIR := build/release

.PHONY: setup check build bench demo reliability clean

setup:
	@scripts/setup

# Debug build with AddressSanitizer and UndefinedBehaviorSanitizer, then every test.
check: setup
	@cmake -S . -B $(CHECK_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DFENNEL_SANITIZE=ON >/dev/null
	@cmake --build $(CHECK_DIR) -j $(JOBS)
	@cd $(CHECK_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
		ctest --output-on-failure -j $(JOBS)
	@if [ -x scripts/check-extra ]; then scripts/check-extra; fi

build: setup
	@cmake -S . -B $(RELEASE_DIR) -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
	@cmake --build $(RELEASE_DIR) -j $(JOBS)

bench: build
	@set -e; for b in $(RELEASE_DIR)/bench/*/bench_*; do \
		[ -x "$$b" ] || continue; echo "== $$b"; "$$b"; done

reliability: setup
	@if [ -x scripts/reliability ]; then scripts/reliability; else echo "no reliability runs yet"; fi

demo: build
	@if [ -x scripts/demo ]; then scripts/demo; else \
		echo "The report arrives later; 'make build' gives the libraries and tests in $(RELEASE_DIR)."; fi

clean:
	rm -rf build
