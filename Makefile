# Tarvel's two everyday commands, each installing what it needs first:
#   make run    build and open the window
#   make test   build and run the whole test suite, headless
# and a few more: deps (installs the build dependencies, nothing else), test-sanitize (the suite
# under AddressSanitizer and UBSan), test-tsan (the headless suite, listers and their read-ahead
# among it, under ThreadSanitizer), fuzz (every fuzz target, FUZZ_SECONDS each), bench (every
# speed and memory figure against its peer commands, in a release build; BENCH_ARGS are passed
# on), stress (the stress programs, STRESS_SECONDS for each timed part, then every fuzz target for
# STRESS_FUZZ_SECONDS; CI does not run it), screenshot (the README's picture, from the running
# window under a virtual X server with a window manager), package (the Debian package, from a
# release build of its own), check-install (installs the build into a staging folder and
# validates the desktop entry and metainfo), clean.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
STRESS_BUILD ?= build-stress
PACKAGE_BUILD ?= build-package
STRESS_SECONDS ?= 60
STRESS_FUZZ_SECONDS ?= 600
BENCH_ARGS ?=
FUZZ_SECONDS ?= 60
FUZZ_TARGETS = load_tree build_filter wildcard
BUILD_TYPE ?= RelWithDebInfo

BUILD_PACKAGES  = cmake ninja-build g++ make qt6-base-dev libgtest-dev libbenchmark-dev
SCREEN_PACKAGES = xvfb xauth openbox
FUZZ_PACKAGES   = clang libclang-rt-dev cmake ninja-build make
BENCH_PACKAGES  = $(BUILD_PACKAGES) findutils coreutils grep fd-find e2fsprogs mount util-linux pkgconf libfuse3-dev fuse3 apt dpkg debian-archive-keyring
PACKAGE_PACKAGES = cmake ninja-build g++ make qt6-base-dev dpkg-dev file
CHECK_PACKAGES  = desktop-file-utils appstream diffutils findutils
STRESS_PACKAGES = $(SCREEN_PACKAGES) xdotool

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Installs the Debian packages of $(1) that are missing, and nothing when all are there.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  if [ -n "$(SUDO)" ] && ! command -v sudo >/dev/null; then \
	    echo "These packages are missing and there is no sudo to install them with. Run" \
	         "'make deps' (or the target you ran) once as root, for example with" \
	         "su -c 'make deps', then the rest as yourself." >&2; \
	    exit 1; \
	  fi; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps build run test test-sanitize test-tsan fuzz bench stress screenshot package check-install clean

deps:
	$(call install_missing,$(BUILD_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD)

# The window needs a graphical desktop; over ssh without one, Qt would only abort.
run: build
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}$${QT_QPA_PLATFORM:-}" ]; then \
	  echo "make run: no graphical desktop here (none of DISPLAY, WAYLAND_DISPLAY and" \
	       "QT_QPA_PLATFORM is set). Run it from a desktop session; 'make test' needs none." >&2; \
	  exit 1; \
	fi
	./$(BUILD)/src/tarvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure

test-sanitize: deps
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON
	cmake --build $(SAN_BUILD)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure

# The headless suite (no Qt in it, so that every library it runs is instrumented), with the
# real listers, their worker threads and the changing-tree test; any race fails the run.
test-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TSAN=ON -DTARVEL_BENCH=OFF
	cmake --build $(TSAN_BUILD) --target tarvel_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./$(TSAN_BUILD)/tests/tarvel_tests

# Each fuzz target for FUZZ_SECONDS, seeded with fuzz/corpus/TARGET where there is one and with the
# catalogue fixtures otherwise; a crash fails the run.
# The catalogue target writes its scratch files to memory where it can.
fuzz:
	$(call install_missing,$(FUZZ_PACKAGES))
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_FUZZ=ON
	cmake --build $(FUZZ_BUILD)
	scratch=$$( [ -w /dev/shm ] && echo /dev/shm || echo $${TMPDIR:-/tmp} ); \
	for target in $(FUZZ_TARGETS); do \
	  seeds=fuzz/corpus/$$target; [ -d $$seeds ] || seeds=tests/catalogue/fixtures; \
	  mkdir -p $(FUZZ_BUILD)/corpus/$$target && \
	  TMPDIR=$$scratch ./$(FUZZ_BUILD)/fuzz/fuzz_$$target -max_total_time=$(FUZZ_SECONDS) -max_len=65536 \
	    -print_final_stats=1 $(FUZZ_BUILD)/corpus/$$target $$seeds || exit 1; \
	done

# Makes its own data in the temporary directory (about 400,000 folders and files, two catalogues)
# and removes it at the end.
bench:
	$(call install_missing,$(BENCH_PACKAGES))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=ON -DTARVEL_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target tarvel_bench
	./$(BENCH_BUILD)/bench/tarvel_bench $(BENCH_ARGS)

# The stress programs run in a build with the sanitizers, so that a fault they provoke is caught
# where it happens; then the fuzz targets, each for STRESS_FUZZ_SECONDS.
stress: deps
	$(call install_missing,$(STRESS_PACKAGES))
	cmake -S . -B $(STRESS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF
	cmake --build $(STRESS_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  STRESS_SECONDS=$(STRESS_SECONDS) stress/run $(STRESS_BUILD)
	$(MAKE) fuzz FUZZ_SECONDS=$(STRESS_FUZZ_SECONDS)

screenshot: build
	$(call install_missing,$(SCREEN_PACKAGES))
	xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
	  'openbox >/dev/null 2>&1 & sleep 1; ./$(BUILD)/tools/tarvel_screenshot docs/screenshot.png'
	@echo "docs/screenshot.png written"

# dpkg-shlibdeps (dpkg-dev) finds the package's library dependencies; cpack needs file for it.
package:
	$(call install_missing,$(PACKAGE_PACKAGES))
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BENCH=OFF
	cmake --build $(PACKAGE_BUILD)
	rm -f $(PACKAGE_BUILD)/*.deb
	cd $(PACKAGE_BUILD) && cpack
	@deb=$$(ls $(PACKAGE_BUILD)/*.deb) && dpkg-deb --field $$deb Package Version Depends && \
	  echo "Debian package: $$deb"

check-install: build
	$(call install_missing,$(CHECK_PACKAGES))
	packaging/check-install $(BUILD)

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(STRESS_BUILD) $(PACKAGE_BUILD)
