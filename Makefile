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

clean:
	rm -rf $(BUILD)
