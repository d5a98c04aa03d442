# The two everyday commands: `make run` builds and starts the tool,
# `make test` builds and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps build run test clean

all: build

deps:
	@scripts/install-deps

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release
	cmake --build $(BUILD) -j $(JOBS)

run: build
	./$(BUILD)/pngbleed

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# `make bench` measures pngbleed against the libpng floor (bench/README.md);
# BENCH_ARGS=--quick checks the runner on tiny sets.
.PHONY: bench
bench: build
	@bench/install-deps
	bench/run-bench --build $(BUILD) $(BENCH_ARGS)

# Reliability. `make test-asan` builds and runs every test under
# AddressSanitizer and UndefinedBehaviorSanitizer; `make fuzz` runs each
# libFuzzer harness for FUZZ_TIME seconds (FUZZ_TARGETS picks some, see
# fuzz/run-fuzzers); `make fuzz-smoke` runs each for a short while.
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
FUZZ_TIME ?= 900
FUZZ_SMOKE_TIME ?= 20
.PHONY: test-asan fuzz-build fuzz fuzz-smoke

# -O1 with line tables only: the sanitizers' reports name the lines, and the
# build takes a third of the time an optimised build with full debug
# information does.
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DPNGBLEED_SANITIZE=ON -DPNGBLEED_BENCH=OFF

test-asan: deps
	cmake -S . -B $(ASAN_BUILD) $(SANITIZE_FLAGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)

fuzz-build: deps
	@scripts/install-deps fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(FUZZ_BUILD) $(SANITIZE_FLAGS) -DPNGBLEED_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers

fuzz: fuzz-build
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

fuzz-smoke: fuzz-build
	fuzz/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SMOKE_TIME) $(FUZZ_TARGETS)

clean:
	rm -rf $(BUILD)
