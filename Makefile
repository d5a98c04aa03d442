# The two everyday commands: `make run` builds the program alone and starts
# it, `make test` builds everything and runs every test.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: all deps configure build run test clean

all: build

deps:
	@scripts/install-deps

configure: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Only the program: the tests and benchmarks would keep a first run from
# its first prompt for minutes.
run: configure
	cmake --build $(BUILD) -j $(JOBS) --target pngbleed
	./$(BUILD)/pngbleed

test: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# `make bench` measures pngbleed against the libpng floor (bench/README.md);
# BENCH_ARGS=--quick checks the runner on tiny sets.
.PHONY: bench
bench: build
	@bench/install-deps
	bench/run-bench --build $(BUILD) $(BENCH_ARGS)

# Reliability. One clang build (SANITIZE_BUILD) holds every test and every
# libFuzzer harness, all with AddressSanitizer and UndefinedBehaviorSanitizer:
# `make test-asan` runs the tests in it, `make fuzz` runs each harness for
# FUZZ_TIME seconds (FUZZ_TARGETS picks some, see fuzz/run-fuzzers) and
# `make fuzz-smoke` runs each for FUZZ_SMOKE_TIME seconds, both from the
# corpora kept in fuzz/corpus/ and leaving the tree as it was; `make
# fuzz-merge` takes their finds into those corpora.
SANITIZE_BUILD ?= build-sanitize
FUZZ_TIME ?= 900
FUZZ_SMOKE_TIME ?= 20
# -O1 with line tables only: the reports name the lines, and the build takes
# a third of the time an optimised one with full debug information does.
SANITIZE_FLAGS = -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG="-O1 -g1" -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
  -DPNGBLEED_SANITIZE=ON -DPNGBLEED_FUZZ=ON -DPNGBLEED_BENCH=OFF
.PHONY: sanitize-build test-asan stress fuzz fuzz-smoke fuzz-merge

sanitize-build: deps
	@scripts/install-deps fuzz
	CC=clang-14 CXX=clang++-14 cmake -S . -B $(SANITIZE_BUILD) $(SANITIZE_FLAGS)
	cmake --build $(SANITIZE_BUILD) -j $(JOBS)

test-asan: sanitize-build
	ctest --test-dir $(SANITIZE_BUILD) --output-on-failure -j $(JOBS)

# `make stress` runs the whole suite, in parallel as CI does, STRESS_RUNS
# times in a row in both builds (make test's and make test-asan's), and stops
# at the first failure: a test that races the tool against the machine's
# load shows up here.
STRESS_RUNS ?= 5
stress: build sanitize-build
	scripts/stress-tests $(STRESS_RUNS) $(JOBS) $(BUILD) $(SANITIZE_BUILD)

fuzz: sanitize-build
	fuzz/run-fuzzers $(SANITIZE_BUILD) $(FUZZ_TIME) $(FUZZ_TARGETS)

fuzz-smoke: sanitize-build
	fuzz/run-fuzzers $(SANITIZE_BUILD) $(FUZZ_SMOKE_TIME) $(FUZZ_TARGETS)

# What make fuzz found, merged into the corpora kept in fuzz/corpus/ and
# minimised there (fuzz/merge-corpora); commit the result.
fuzz-merge: sanitize-build
	fuzz/merge-corpora $(SANITIZE_BUILD) $(FUZZ_TARGETS)

# `make install` puts the program, its manual page and its CMake package under
# PREFIX; `make deb` builds the Debian package of the same files in BUILD.
PREFIX ?= /usr/local
.PHONY: install deb

install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

deb: build
	cd $(BUILD) && cpack -G DEB

# Windows. `make windows` cross-builds pngbleed.exe with mingw-w64 (libpng
# and libjpeg-turbo built once from Debian's source packages into
# WINDOWS_BUILD/deps, the patched libdeflate compiled by the build as on
# Linux) and packs pngbleed-<version>-windows-x86_64.zip in
# WINDOWS_BUILD/tool. `make test-windows` runs the tests built for Windows
# under Wine, then the Linux tests that run pngbleed.exe beside this build.
WINDOWS_BUILD ?= build-windows
WINDOWS_TOOL = $(WINDOWS_BUILD)/tool
WINE = /usr/lib/wine/wine64
WINE_ENV = WINEDEBUG=-all WINEPREFIX=$(abspath $(WINDOWS_TOOL))/wineprefix
.PHONY: windows test-windows

windows:
	@scripts/build-windows-deps $(WINDOWS_BUILD)/deps
	cmake -S . -B $(WINDOWS_TOOL) -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-x86_64.cmake \
	  -DPNGBLEED_WINDOWS_DEPS=$(abspath $(WINDOWS_BUILD))/deps -DPNGBLEED_BENCH=OFF -DCMAKE_BUILD_TYPE=Release
	@# The build lists each test program's tests by running it under Wine: the prefix is made first.
	@test -d $(WINDOWS_TOOL)/wineprefix || { $(WINE_ENV) $(WINE) wineboot -i && $(WINE_ENV) $(dir $(WINE))wineserver64 -w; }
	cmake --build $(WINDOWS_TOOL) -j $(JOBS)

# One Wine server, with its services, serves every test program. It is
# started here with its output sent away and stopped at the end: a server or
# service that a test started would inherit the test's output pipe and hold
# it open, so the test would seem to run until its timeout. Under Wine a
# program now and then fails to start (seen: "cannot start pngbleed.exe"), so
# a test that fails is run again, up to three times in all.
test-windows: windows build
	$(WINE_ENV) $(dir $(WINE))wineserver64 -p </dev/null >/dev/null 2>&1; \
	$(WINE_ENV) $(WINE) wineboot </dev/null >/dev/null 2>&1; \
	status=0; \
	ctest --test-dir $(WINDOWS_TOOL) --output-on-failure -j $(JOBS) --repeat until-pass:3 || status=1; \
	cmake -S . -B $(BUILD) -DPNGBLEED_WINDOWS_BUILD=$(abspath $(WINDOWS_TOOL)) > /dev/null && \
	cmake --build $(BUILD) -j $(JOBS) --target windows_exe_posix_test && \
	ctest --test-dir $(BUILD) --output-on-failure -R '^WindowsExe\.' || status=1; \
	$(WINE_ENV) $(dir $(WINE))wineserver64 -k 2>/dev/null; \
	exit $$status

# `make test-gui` shows the dialogs of a drop on a virtual display and saves a
# screenshot of each in BUILD/gui (scripts/test-gui): zenity's on Linux, the
# system's under Wine. It needs a display server and window tools that CI
# does not install, so it is not part of CI.
.PHONY: test-gui
test-gui: build windows
	@scripts/install-deps gui
	scripts/test-gui $(BUILD) $(WINDOWS_TOOL)

clean:
	rm -rf $(BUILD) $(WINDOWS_BUILD)

# `make wheel` builds the Python module's wheel (python/) into dist/: the
# extension links the library (which holds the patched libdeflate) and
# position-independent libpng, libjpeg and zlib built once from Debian's
# source packages into BUILD/python-deps. `make test` builds and tests it too.
.PHONY: wheel
wheel: configure
	cmake --build $(BUILD) -j $(JOBS) --target python_wheel
	mkdir -p dist
	cp $(BUILD)/python/dist/pngbleed-*.whl dist/
