# Tarvel's targets: plain `make` or `make help` lists them. Each installs the Debian packages it
# needs when they are missing (through sudo when not root), then builds in a folder of its own.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
STRESS_BUILD ?= build-stress
PACKAGE_BUILD ?= build-package
ASSERT_BUILD ?= build-assertions
STRESS_SECONDS ?= 60
STRESS_FUZZ_SECONDS ?= 600
BENCH_ARGS ?=
FUZZ_SECONDS ?= 60
# One for each fuzz/fuzz_TARGET.cpp, as fuzz/CMakeLists.txt builds them.
FUZZ_TARGETS = $(sort $(patsubst fuzz/fuzz_%.cpp,%,$(wildcard fuzz/fuzz_*.cpp)))
BUILD_TYPE ?= RelWithDebInfo

define HELP
Tarvel: make TARGET; each target first installs the Debian packages it needs.
  run              build in $(BUILD)/ and open the window (needs a graphical desktop)
  test             build in $(BUILD)/ and run the whole test suite, headless
  deps             install what every target needs; make deps TARGET...: what those need
  build            build the program, the tests and the bench in $(BUILD)/
  test-sanitize    the suite under AddressSanitizer and UBSan, in $(SAN_BUILD)/
  test-tsan        the headless suite under ThreadSanitizer, in $(TSAN_BUILD)/
  test-assertions  the suite in the standard library's debug mode, in $(ASSERT_BUILD)/
  fuzz             every fuzz target, FUZZ_SECONDS ($(FUZZ_SECONDS)) each, with clang's libFuzzer
  bench            the speed and memory figures beside their peer commands, BENCH_ARGS passed on
  stress           the stress programs, STRESS_SECONDS ($(STRESS_SECONDS)) each, then a long fuzz
  screenshot       remake docs/screenshot.png from the window under a virtual X server
  package          the Debian package, from a release build in $(PACKAGE_BUILD)/, checked by lintian
  check-install    install into a staging folder and validate the desktop entry and metainfo
  format           lay out the C++ sources as .clang-format says
  format-check     fail, naming the files, where a C++ source is not laid out so
  clean            remove every build folder
  help             this list
endef
export HELP
TARGETS = run test deps build test-sanitize test-tsan test-assertions fuzz bench stress screenshot package \
          check-install format format-check clean help

# What each target needs installed.
BUILD_PACKAGES  = cmake ninja-build g++ make qt6-base-dev libgtest-dev libbenchmark-dev
SCREEN_PACKAGES = xvfb xauth openbox
FUZZ_PACKAGES   = clang libclang-rt-dev cmake ninja-build make
PACKAGES_build  = $(BUILD_PACKAGES)
PACKAGES_run    = $(BUILD_PACKAGES)
PACKAGES_test   = $(BUILD_PACKAGES) btrfs-progs
PACKAGES_test-sanitize = $(BUILD_PACKAGES) btrfs-progs
PACKAGES_test-tsan = $(BUILD_PACKAGES)
PACKAGES_test-assertions = $(PACKAGES_test)
PACKAGES_fuzz   = $(FUZZ_PACKAGES)
PACKAGES_bench  = $(BUILD_PACKAGES) findutils coreutils grep fd-find e2fsprogs mount util-linux pkgconf \
                  libfuse3-dev fuse3 apt dpkg debian-archive-keyring
PACKAGES_stress = $(BUILD_PACKAGES) $(SCREEN_PACKAGES) xdotool btrfs-progs $(FUZZ_PACKAGES)
PACKAGES_screenshot = $(BUILD_PACKAGES) $(SCREEN_PACKAGES)
# dpkg-shlibdeps (dpkg-dev) finds the package's library dependencies; cpack needs file for it.
PACKAGES_package = cmake ninja-build g++ make qt6-base-dev dpkg-dev file lintian
PACKAGES_check-install = $(BUILD_PACKAGES) desktop-file-utils appstream diffutils findutils
PACKAGES_format = clang-format findutils
PACKAGES_format-check = $(PACKAGES_format)

GOALS := $(or $(MAKECMDGOALS),help)
SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)
# Set when root works in a checkout that someone else owns: what it writes there is given back.
CHECKOUT_OWNER := $(shell [ "$$(id -u)" -eq 0 ] && stat -c '%u:%g' . | grep -v '^0:')
ROOT_HINT = su -c 'make deps $(filter-out deps,$(GOALS))'

# Installs the Debian packages of $(1) that are missing, and nothing when all are there.
define install_missing
	@missing=$$(for p in $(sort $(1)); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  if [ -n "$(SUDO)" ] && ! command -v sudo >/dev/null; then \
	    echo "These packages are missing and there is no sudo to install them with. Install them" \
	         "once as root, with: $(ROOT_HINT); then run make as yourself." >&2; \
	    exit 1; \
	  fi; \
	  if [ -n "$(SUDO)" ] && ! sudo -v; then \
	    echo "sudo does not let you install them. Install them once as root, with:" \
	         "$(ROOT_HINT); then run make as yourself. Or have root add you to the sudo group" \
	         "with su -c 'adduser $$(id -un) sudo', and log in again." >&2; \
	    exit 1; \
	  fi; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

# The everyday build, always with the tests: a cache left by a build without them must not let
# ctest run test programs of an older build.
define build_steps
	$(call install_missing,$(BUILD_PACKAGES))
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTARVEL_BUILD_TESTS=ON
	cmake --build $(BUILD)
endef

.PHONY: $(TARGETS)
.DEFAULT_GOAL := help

ifneq ($(and $(CHECKOUT_OWNER),$(if $(GIVEN_BACK),,yes)),)
# Root in another user's checkout: the goals run in a sub-make, and whatever root wrote in the
# checkout is given back to its owner afterwards, passed or failed, so that the next run as the
# user can write its build folders. Files with other links are left alone.
$(firstword $(GOALS)):
	@status=0; $(MAKE) --no-print-directory GIVEN_BACK=$(CHECKOUT_OWNER) $(MAKECMDGOALS) || status=$$?; \
	find . -xdev -uid 0 \( -type d -o -links 1 \) -exec chown -h $(CHECKOUT_OWNER) {} +; \
	exit $$status
$(filter-out $(firstword $(GOALS)),$(GOALS)): $(firstword $(GOALS))
	@:

else ifneq ($(filter deps,$(GOALS)),)
# `make deps` installs what every target needs; `make deps TARGET...` what those need, and runs
# none of them.
DEPS_FOR := $(filter-out deps,$(GOALS))
ifneq ($(filter-out $(TARGETS),$(DEPS_FOR)),)
$(error make deps: no target named $(filter-out $(TARGETS),$(DEPS_FOR)); make help lists them)
endif
deps:
	$(call install_missing,$(foreach target,$(or $(DEPS_FOR),$(TARGETS)),$(PACKAGES_$(target))))
ifneq ($(DEPS_FOR),)
$(DEPS_FOR): deps
	@:
endif

else
help:
	@printf '%s\n' "$$HELP"

build:
	$(build_steps)

# The window needs a graphical desktop; without one, say so before anything is downloaded.
run:
	@if [ -z "$${DISPLAY:-}$${WAYLAND_DISPLAY:-}$${QT_QPA_PLATFORM:-}" ]; then \
	  echo "make run: no graphical desktop here (none of DISPLAY, WAYLAND_DISPLAY and" \
	       "QT_QPA_PLATFORM is set). Run it from a desktop session; 'make test' needs none." >&2; \
	  exit 1; \
	fi
	$(build_steps)
	./$(BUILD)/src/tarvel

test:
	$(build_steps)
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error

test-sanitize:
	$(call install_missing,$(PACKAGES_test-sanitize))
	cmake -S . -B $(SAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DTARVEL_SANITIZE=ON -DTARVEL_BUILD_TESTS=ON
	cmake --build $(SAN_BUILD)
	cd $(SAN_BUILD) && QT_QPA_PLATFORM=offscreen \
	  ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
	  ctest --output-on-failure --no-tests=error

# The headless suite (no Qt in it, so that every library it runs is instrumented), with the
# real listers, their worker threads and the changing-tree test; any race fails the run.
test-tsan:
	$(call install_missing,$(PACKAGES_test-tsan))
	cmake -S . -B $(TSAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_TSAN=ON -DTARVEL_BENCH=OFF \
	  -DTARVEL_BUILD_TESTS=ON
	cmake --build $(TSAN_BUILD) --target tarvel_tests
	TSAN_OPTIONS=halt_on_error=1:second_deadlock_stack=1 ./$(TSAN_BUILD)/tests/tarvel_tests

# The suite in the standard library's debug mode, which checks its own preconditions (indexes,
# iterators, ranges) and aborts at the first one broken. Its containers are laid out otherwise,
# so Google Test is built from Debian's sources in the same mode first.
test-assertions:
	$(call install_missing,$(PACKAGES_test-assertions))
	cmake -S /usr/src/googletest -B $(ASSERT_BUILD)/googletest -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS=-D_GLIBCXX_DEBUG -DBUILD_GMOCK=OFF -DINSTALL_GTEST=ON \
	  -DCMAKE_INSTALL_PREFIX=$(CURDIR)/$(ASSERT_BUILD)/googletest/installed
	cmake --build $(ASSERT_BUILD)/googletest --target install
	cmake -S . -B $(ASSERT_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_BENCH=OFF \
	  -DTARVEL_BUILD_TESTS=ON -DCMAKE_CXX_FLAGS=-D_GLIBCXX_DEBUG \
	  -DGTest_DIR=$(CURDIR)/$(ASSERT_BUILD)/googletest/installed/lib/cmake/GTest
	cmake --build $(ASSERT_BUILD)
	cd $(ASSERT_BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error

# Each fuzz target for FUZZ_SECONDS, seeded with fuzz/corpus/TARGET where there is one and with the
# catalogue fixtures otherwise; a crash fails the run.
# The catalogue target writes its scratch files to memory where it can.
fuzz:
	$(call install_missing,$(PACKAGES_fuzz))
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
	$(call install_missing,$(PACKAGES_bench))
	cmake -S . -B $(BENCH_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BENCH=ON -DTARVEL_BUILD_TESTS=OFF
	cmake --build $(BENCH_BUILD) --target tarvel_bench
	./$(BENCH_BUILD)/bench/tarvel_bench $(BENCH_ARGS)

# The stress programs run in a build with the sanitizers, so that a fault they provoke is caught
# where it happens; then the fuzz targets, each for STRESS_FUZZ_SECONDS. The address sanitizer's
# allocator by default hands freed memory back to the system every few seconds, from whichever
# thread allocates next: on the window thread that is a pause of up to 100 ms that is not the
# program's own, and the window loops' longest-gap checks would measure it. It is turned off.
stress:
	$(call install_missing,$(PACKAGES_stress))
	cmake -S . -B $(STRESS_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTARVEL_SANITIZE=ON -DTARVEL_BENCH=OFF \
	  -DTARVEL_BUILD_TESTS=ON
	cmake --build $(STRESS_BUILD)
	ASAN_OPTIONS=detect_leaks=1:abort_on_error=1:allocator_release_to_os_interval_ms=-1 \
	  UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 STRESS_SECONDS=$(STRESS_SECONDS) stress/run $(STRESS_BUILD)
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=$(STRESS_FUZZ_SECONDS)

screenshot:
	$(call install_missing,$(PACKAGES_screenshot))
	$(build_steps)
	xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
	  'openbox >/dev/null 2>&1 & sleep 1; ./$(BUILD)/tools/tarvel_screenshot docs/screenshot.png'
	@echo "docs/screenshot.png written"

# Built with Debian's hardening flags, as a package of the archive would be; lintian fails the
# target on any error or warning.
package:
	$(call install_missing,$(PACKAGES_package))
	flags() { DEB_BUILD_MAINT_OPTIONS=hardening=+all dpkg-buildflags --get $$1; }; \
	cmake -S . -B $(PACKAGE_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Release -DTARVEL_BUILD_TESTS=OFF -DTARVEL_BENCH=OFF \
	  -DCMAKE_CXX_FLAGS="$$(flags CPPFLAGS) $$(flags CXXFLAGS)" -DCMAKE_EXE_LINKER_FLAGS="$$(flags LDFLAGS)"
	cmake --build $(PACKAGE_BUILD)
	rm -f $(PACKAGE_BUILD)/*.deb
	cd $(PACKAGE_BUILD) && cpack
	@deb=$$(ls $(PACKAGE_BUILD)/*.deb) && dpkg-deb --field $$deb Package Version Depends && \
	  lintian --fail-on error,warning $$deb && \
	  echo "Debian package: $$deb (lintian: no error, no warning)"

check-install:
	$(call install_missing,$(PACKAGES_check-install))
	$(build_steps)
	packaging/check-install $(BUILD)

# The C++ sources of every folder, as the formatter sees them.
FORMAT_SOURCES = find src tests bench stress fuzz tools \( -name '*.cpp' -o -name '*.h' \) -print0 | sort -z

format:
	$(call install_missing,$(PACKAGES_format))
	$(FORMAT_SOURCES) | xargs -0 clang-format -i

format-check:
	$(call install_missing,$(PACKAGES_format-check))
	@$(FORMAT_SOURCES) | xargs -0 -n 1 sh -c 'clang-format --dry-run -Werror "$$0" >/dev/null 2>&1 || echo "$$0"' | \
	  sed 's/^/make format-check: not laid out as .clang-format says (make format mends it): /' | \
	  { ! grep . >&2; }

clean:
	rm -rf $(BUILD) $(SAN_BUILD) $(TSAN_BUILD) $(ASSERT_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(STRESS_BUILD) \
	  $(PACKAGE_BUILD)
endif
