# Front door: `make run` plays the game, `make test` runs every test. Both install what is missing,
# configure and build first. `make test-sanitize` and `make test-fuzz` are the hardening runs CI adds.
BUILD ?= build
ASAN_BUILD ?= build-asan
FUZZ_BUILD ?= build-fuzz
PACKAGE_BUILD ?= build-package
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=
FUZZ_SECONDS ?= 45
WEB_BUILD ?= build-web
PORT ?= 8800
# Leaks inside system libraries (caches kept until exit) are suppressed by library name only.
SANITIZE_ENV = ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
  LSAN_OPTIONS=suppressions=$(CURDIR)/tests/sanitize/lsan.supp:print_suppressions=0 \
  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1

.PHONY: all deps configure build run test test-sanitize test-fuzz bench contact-sheet install package clean web web-run test-web bench-web

all: build

deps:
	@scripts/install-deps

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)

configure: deps $(BUILD)/CMakeCache.txt

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/swishmo $(ARGS)

test: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)
	$(MAKE) test-web

# The browser version (emscripten) in $(WEB_BUILD)/site; it takes the native build's generated Res/.
web: configure
	cmake --build $(BUILD) -j $(JOBS) --target assets
	scripts/build-web $(BUILD) $(WEB_BUILD) $(JOBS)

web-run: web
	scripts/serve-web $(WEB_BUILD)/site --port $(PORT)

# The score server and the page on one origin, on 127.0.0.1 with SQLite in $(BUILD)/serve-data; the
# server prints its address. PORT chooses the port (8801 unless given).
SERVE_PORT = $(if $(filter command line environment,$(origin PORT)),$(PORT),8801)
.PHONY: serve
serve: build web
	$(BUILD)/swishmo-server --data $(BUILD)/serve-data --site $(WEB_BUILD)/site --listen 127.0.0.1:$(SERVE_PORT)

# Transfer size, load time and frame cost of the web build in headless chromium.
bench-web: web
	node bench/web/measure.mjs

# The browser tests in Debian's chromium, firefox-esr and WebKitGTK against the built site (tests/web).
# One file at a time: the round replayed on a paused clock must not share the machine with another
# browser's start-up.
test-web: web
	node --test --test-concurrency=1 tests/web/

# Every test again under AddressSanitizer and UndefinedBehaviorSanitizer.
test-sanitize: deps
	cmake -S . -B $(ASAN_BUILD) -DSWISHMO_SANITIZE=ON $(CMAKE_FLAGS)
	# The asset generators run during the build, so the build is leak-checked like the tests.
	$(SANITIZE_ENV) cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && $(SANITIZE_ENV) ctest --output-on-failure -j $(JOBS)

# libFuzzer harnesses (clang), each for a bounded time; crashes found are kept in tests/fuzz/regressions.
test-fuzz: deps
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DSWISHMO_FUZZ=ON $(CMAKE_FLAGS)
	ASAN_OPTIONS=detect_leaks=0 cmake --build $(FUZZ_BUILD) -j $(JOBS) --target fuzzers
	scripts/run-fuzzers $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: build
	scripts/bench-report $(BUILD)

contact-sheet: build
	cmake --build $(BUILD) --target contact-sheet

install: build
	cmake --install $(BUILD) $(if $(PREFIX),--prefix $(PREFIX))

# The Debian package, built in its own folder: $(PACKAGE_BUILD)/swishmo_<version>_<arch>.deb.
package: deps
	packaging/build-deb $(PACKAGE_BUILD) $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(FUZZ_BUILD) $(PACKAGE_BUILD) $(WEB_BUILD)
