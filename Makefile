# The two commands of the README: `make demo` and `make test`. Both first
# install what is missing (cmake/setup.sh), then build.

BUILD ?= build
CMAKE_FLAGS ?=
export WINEPREFIX := $(abspath $(BUILD))/wineprefix

.PHONY: all setup build test demo clean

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
	@sh cmake/with-wine-session.sh sh cmake/wine-run $(BUILD)/bin/quillohost.exe

clean:
	rm -rf $(BUILD)
