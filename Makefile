# Korvel: `make run` starts the program, `make test` runs every test.
# Both install what they need first (Debian packages, npm packages, the LGPL FFmpeg).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build/release
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
ASAN_SHELL_BUILD ?= build/asan-shell
FUZZ_SECONDS ?= 60

.PHONY: run test setup ffmpeg ui build test-native test-ui test-e2e test-asan test-e2e-asan test-fuzz format

run: setup ffmpeg ui build
	$(BUILD)/bin/korvel

test: setup ffmpeg ui build test-native test-ui test-e2e test-asan test-e2e-asan test-fuzz
	@echo "all test suites passed"

setup:
	@bash scripts/setup

ffmpeg:
	@test -x binaries/ffmpeg -a -x binaries/ffprobe || bash scripts/build-ffmpeg

ui:
	@if [ -f ui/package.json ]; then \
	  cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } && npm run build; \
	fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test-native: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

test-ui: ui
	@if [ -f ui/package.json ]; then cd ui && npm test && npm run test:browser; fi

test-e2e: build
	@if [ -x e2e/run ]; then e2e/run $(BUILD); fi
	@if [ -x e2e/run-updates ]; then JOBS=$(JOBS) e2e/run-updates; fi

test-asan:
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON -DKORVEL_SHELL=OFF
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The window under the sanitizers: korvel (and the test driver) built with ASan and UBSan, then
# the end-to-end suite against it.
test-e2e-asan: ui
	cmake -S . -B $(ASAN_SHELL_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON -DBUILD_TESTING=OFF
	cmake --build $(ASAN_SHELL_BUILD) -j$(JOBS) --target korvel korvel-invoke
	e2e/run-sanitized $(ASAN_SHELL_BUILD)

test-fuzz:
	CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
	  -DKORVEL_SHELL=OFF -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')
