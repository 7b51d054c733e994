# The two commands of the README: `make demo` and `make test`. Both first
# install what is missing (cmake/setup.sh), then build. `make bench` and
# `make soak` measure performance and reliability, `make dist` writes the
# release into dist/ (README), the trace build's DLL in it under debug/,
# signed when it is given a certificate (docs/releasing.md).

# TRACE=1: the trace build, whose trace points write their text through
# OutputDebugStringA, in a build folder of its own; there every test loads
# the tracing DLL.
ifeq ($(TRACE),1)
BUILD ?= build-trace
CMAKE_FLAGS += -DQUILLO_TRACE=ON
endif
BUILD ?= build
CMAKE_FLAGS ?=
export WINEPREFIX := $(abspath $(BUILD))/wineprefix

.PHONY: all setup build test demo bench soak fuzz dist clean

all: build

setup:
	@sh cmake/setup.sh

$(BUILD)/build.ninja: | setup
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-i686.cmake $(CMAKE_FLAGS)

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD)

# The tests run side by side, each in a lane of its own (a display, a Wine
# prefix and its wineserver: cmake/with-wine-lanes.sh), as many at once as the
# machine has cores up to LANES_MAX; JOBS=1 runs them one after another.
# TESTS=regex runs only the tests whose names match. The lanes' displays are
# the first free ones from LANE_DISPLAYS_FROM on.
LANES_MAX ?= 12
JOBS ?= $(shell n=$$(nproc 2>/dev/null || echo 1); [ $$n -gt $(LANES_MAX) ] && n=$(LANES_MAX); echo $$n)
TESTS ?=

test: build
	@sh cmake/run-tests.sh $(BUILD) $(JOBS) "$(TESTS)"

demo: build
	@if [ "$(INTERACTIVE)" = 1 ] && [ -z "$$DISPLAY" ]; then echo "INTERACTIVE=1 needs a display (DISPLAY is not set)"; exit 1; fi
	@LANG_JA="$(LANG_JA)" INTERACTIVE="$(INTERACTIVE)" sh cmake/with-wine-session.sh sh cmake/run-demo.sh $(BUILD)
	@if [ "$(INTERACTIVE)" != 1 ]; then WINEPREFIX=$(abspath $(BUILD))/wineprefix64 WINEARCH_SESSION=win64 \
		sh cmake/with-wine-session.sh sh cmake/run-demo.sh $(BUILD) server; fi

# The menu server's figures need a 64-bit prefix: one of its own, made once
# beside the 32-bit one, which the other figures keep.
bench: build
	@sh cmake/with-wine-session.sh sh cmake/run-bench.sh $(BUILD)
	@WINEPREFIX=$(abspath $(BUILD))/wineprefix64 WINEARCH_SESSION=win64 \
		sh cmake/with-wine-session.sh sh cmake/run-bench.sh $(BUILD) server

soak: build
	@sh cmake/with-wine-session.sh sh cmake/run-soak.sh $(BUILD)

# Longer fuzzing than make test's: FUZZ_SECONDS for each fuzz target (all at
# once) and for the path rules against Wine's; new inputs join fuzz/corpus/.
FUZZ_SECONDS ?= 60
fuzz: build
	@sh fuzz/run-fuzz.sh $(BUILD) $(FUZZ_SECONDS)

# make dist SIGN_CERT=cert.pem SIGN_KEY=key.pem: the release with its
# programs signed (docs/releasing.md); SIGN_PASS_FILE holds the key's
# password, SIGN_TIMESTAMP names a time-stamp server. The build runs in
# $(BUILD): the files are handed on by their full paths.
SIGN_FILES := $(foreach v,SIGN_CERT SIGN_KEY SIGN_PASS_FILE,$(if $($(v)),$(v)="$(abspath $($(v)))"))
dist: build
	@env $(SIGN_FILES) $(if $(SIGN_TIMESTAMP),SIGN_TIMESTAMP="$(SIGN_TIMESTAMP)") cmake --build $(BUILD) --target dist

clean:
	rm -rf $(BUILD)
