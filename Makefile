# The two commands of the README: `make demo` and `make test`. Both first
# install what is missing (cmake/setup.sh), then build. `make bench` and
# `make soak` measure performance and reliability, `make dist` writes the
# release into dist/ (README).

BUILD ?= build
CMAKE_FLAGS ?=
export WINEPREFIX := $(abspath $(BUILD))/wineprefix

.PHONY: all setup build test demo bench soak dist clean

all: build

setup:
	@sh cmake/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD)

test: build
	@sh cmake/with-wine-session.sh ctest --test-dir $(BUILD) --output-on-failure

demo: build
	@if [ "$(INTERACTIVE)" = 1 ] && [ -z "$$DISPLAY" ]; then echo "INTERACTIVE=1 needs a display (DISPLAY is not set)"; exit 1; fi
	@LANG_JA="$(LANG_JA)" INTERACTIVE="$(INTERACTIVE)" sh cmake/with-wine-session.sh sh cmake/run-demo.sh $(BUILD)

bench: build
	@sh cmake/with-wine-session.sh sh cmake/run-bench.sh $(BUILD)

soak: build
	@sh cmake/with-wine-session.sh sh cmake/run-soak.sh $(BUILD)

dist: build
	@cmake --build $(BUILD) --target dist

clean:
	rm -rf $(BUILD)
