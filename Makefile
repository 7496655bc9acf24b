# The two commands that do everything: `make play` and `make test`. The rest are for developers.
BUILD ?= build
ASAN_BUILD ?= build-asan
# All cores by default; JOBS=2 make play builds with two.
JOBS ?= $(shell nproc 2>/dev/null || echo 2)
CMAKE_FLAGS ?=

BENCH_BUILD ?= build-bench
FUZZ_BUILD ?= build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all deps configure build play test sanitize fuzz package bench clean format golden

all: build

# The Debian packages each command needs, installed when missing (tools/install-deps says how).
DEPS ?= play
deps:
	@tools/install-deps $(DEPS)

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

# Everything: the game, the tools, the data, the tests, the fuzz replays and the benchmarks. A
# build folder configured before GoogleTest was there (by `make play`) is configured again, which
# adds the tests.
build: configure
	@[ -f $(BUILD)/tests/CTestTestfile.cmake ] || cmake -S . -B $(BUILD) >/dev/null
	cmake --build $(BUILD) -j$(JOBS)

test: DEPS = test web
test: build
	ctest --test-dir $(BUILD) --output-on-failure -j$(JOBS)

# The golden screens (tests/golden) made anew from their scripts after an intended change.
golden: build
	cmake --build $(BUILD) --target golden

# The tests once more with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize: DEPS = test
sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DQUILLMAR_SANITIZE=ON $(CMAKE_FLAGS)
	cmake --build $(ASAN_BUILD) -j$(JOBS)
	ASAN_OPTIONS=detect_leaks=0:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j$(JOBS)

# Build, set up the play folder (the first time it gets a fresh question order; later runs only
# bring the supplied pictures, bank and manual up to date and keep the player's files), and start
# the game there. ARGS="NOSOUND P:JO" passes words to the game.
# Only what playing needs is built (the game, its tools, the data); the last line of the build
# says what this build can do (sound, the window).
play: configure
	@GNUMAKEFLAGS=--no-print-directory cmake --build $(BUILD) -j$(JOBS) --target quillmar_play
	@cat $(BUILD)/build-summary.txt
	@if [ ! -x $(BUILD)/apps/quillmar ]; then \
	  echo "The game program is not built: it needs the terminal host (ncursesw)." >&2; exit 1; fi
	@$(BUILD)/tools/quillmar-install/quillmar-install --quiet $(BUILD)/play
	@cd $(BUILD)/play && QUILLMAR_DIR= ../apps/quillmar $(ARGS)

# The fuzz targets (clang++), FUZZ_JOBS at a time, each for FUZZ_SECONDS; not part of `make test`,
# which replays their committed corpora instead. FUZZ_TARGETS="music game" runs only those. The
# corpus grows in fuzz/corpus-<target>, a failing input lands in fuzz/crash-<target>-*.
FUZZ_JOBS ?= 2
FUZZ_TARGETS ?=
fuzz:
	cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_CXX_COMPILER=clang++ \
	  -DQUILLMAR_FUZZ=ON -DQUILLMAR_SANITIZE=ON -DQUILLMAR_TESTS=OFF $(CMAKE_FLAGS)
	cmake --build $(FUZZ_BUILD) -j$(JOBS) --target fuzz_targets
	fuzz/run-fuzzers.sh $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS) $(FUZZ_TARGETS)

# The Debian package of the game, the tools, the data and the manual, built afresh in
# $(PACKAGE_BUILD) with Debian's hardening flags and reproducibly (SOURCE_DATE_EPOCH, else the
# time of the last commit): apt install ./$(PACKAGE_BUILD)/quillmar_*.deb
# DEB_REVISION=2 makes the same version as a later Debian revision (an upgrade).
PACKAGE_BUILD ?= build-deb
DEB_REVISION ?= 1
package: DEPS = package
package: deps
	cmake/make-deb.sh $(PACKAGE_BUILD) $(DEB_REVISION) $(JOBS)

# The benchmarks (not part of `make test`): the real game on a pseudo-terminal, the terminal host's
# frames and tick timing, and the simulation, each figure against its goal. About nine minutes;
# BENCH_ARGS=--quick leaves out the whole game and the idle prompts.
bench: DEPS = bench
bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)
	cmake --build $(BENCH_BUILD) -j$(JOBS) --target quillmar_bench
	python3 bench/run_bench.py $(BENCH_BUILD) $(BENCH_ARGS)

# The game as a web page (WebAssembly, by emscripten) in $(WEB_BUILD): the page, its script, the
# program and the supplied data, for any static web server. `make web-serve` serves it on
# http://127.0.0.1:$(WEB_PORT)/ for a try.
WEB_BUILD ?= build-web
WEB_PORT ?= 8080
.PHONY: web web-serve
web: DEPS = play web
web: configure
	cmake --build $(BUILD) -j$(JOBS) --target quillmar_pictures quillmar_bank_file
	JOBS=$(JOBS) web/build.sh $(BUILD) $(WEB_BUILD) $(WEB_BUILD)-obj

web-serve: web
	@echo "The game is at http://127.0.0.1:$(WEB_PORT)/ (Ctrl+C ends the server)."
	python3 -m http.server --bind 127.0.0.1 --directory $(WEB_BUILD) $(WEB_PORT)

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD)
