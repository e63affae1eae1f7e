# Korvel: `make run` starts the program, `make test` runs every test.
# Both install what they need first (Debian packages, npm packages, the LGPL FFmpeg).

SHELL := /bin/bash
JOBS ?= $(shell nproc)
BUILD ?= build/release
# One sanitized build serves both the native tests and the window under the sanitizers.
ASAN_BUILD ?= build/asan
FUZZ_BUILD ?= build/fuzz
FUZZ_SECONDS ?= 60
# What a single suite builds first; `make test` builds them once and runs the suites with these
# empty, so that suites side by side never rebuild what another one is using.
UI_STEP ?= ui
BUILD_STEP ?= build

.PHONY: run test setup ffmpeg ui build asan-build lint test-native test-ui test-e2e test-asan \
  test-e2e-asan test-fuzz format

run: setup ffmpeg ui build
	$(BUILD)/bin/korvel

# The suites run side by side in four lanes (scripts/run-tests says which).
test: setup ffmpeg ui build
	@bash scripts/run-tests JOBS=$(JOBS) FUZZ_SECONDS=$(FUZZ_SECONDS) UI_STEP= BUILD_STEP=

setup:
	@bash scripts/setup

ffmpeg:
	@bash scripts/build-ffmpeg

ui:
	@if [ -f ui/package.json ]; then \
	  cd ui && { [ -d node_modules ] && [ node_modules/.package-lock.json -nt package-lock.json ] || npm ci --no-audit --no-fund; } && npm run build; \
	fi

build:
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(BUILD) -j$(JOBS)

test-native: $(BUILD_STEP)
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The lint step: the C++ sources formatted as the repo's .clang-format says, then the front
# end's type check and ESLint.
lint: $(UI_STEP)
	clang-format --dry-run --Werror $$(git ls-files '*.cpp' '*.hpp' '*.c' '*.h')
	@if [ -f ui/package.json ]; then cd ui && npm run lint; fi

test-ui: lint
	@if [ -f ui/package.json ]; then cd ui && npm test && npm run test:browser; fi

test-e2e: $(BUILD_STEP)
	@if [ -x e2e/run ]; then e2e/run $(BUILD); fi
	@if [ -x e2e/run-updates ]; then JOBS=$(JOBS) e2e/run-updates $(BUILD); fi

asan-build: $(UI_STEP)
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DKORVEL_SANITIZE=ON
	cmake --build $(ASAN_BUILD) -j$(JOBS)

test-asan: asan-build
	ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS=suppressions=$(CURDIR)/tests/lsan.supp \
	  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# The window under the sanitizers: korvel (and the test driver) built with ASan and UBSan, then
# the end-to-end suite against it.
test-e2e-asan: asan-build
	e2e/run-sanitized $(ASAN_BUILD)

test-fuzz:
	CXX=clang++-19 cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKORVEL_FUZZ=ON \
	  -DKORVEL_SHELL=OFF -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_BUILD) -j$(JOBS)
	bash scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.hpp')
