# Tarvel's two everyday commands, each installing what it needs first:
#   make run    build and open the window
#   make test   build and run the whole test suite, headless
# and a few more: test-sanitize (the suite under AddressSanitizer and UBSan), screenshot (the
# README's picture, from the running window under a virtual X server with a window manager), clean.

BUILD      ?= build
SAN_BUILD  ?= build-sanitize
BUILD_TYPE ?= RelWithDebInfo

BUILD_PACKAGES  = cmake ninja-build g++ make qt6-base-dev libgtest-dev
SCREEN_PACKAGES = xvfb xauth openbox

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

# Installs the Debian packages of $(1) that are missing, and nothing when all are there.
define install_missing
	@missing=$$(for p in $(1); do \
	  dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null | grep -q '^install ok installed' || echo $$p; \
	done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing:" $$missing; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi
endef

.PHONY: deps build run test test-sanitize screenshot clean

deps:
	$(call install_missing,$(BUILD_PACKAGES))

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE)
	cmake --build $(BUILD)

run: build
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

screenshot: build
	$(call install_missing,$(SCREEN_PACKAGES))
	xvfb-run -a -s "-screen 0 1024x768x24" sh -c \
	  'openbox >/dev/null 2>&1 & sleep 1; ./$(BUILD)/tools/tarvel_screenshot docs/screenshot.png'
	@echo "docs/screenshot.png written"

clean:
	rm -rf $(BUILD) $(SAN_BUILD)
