# Entry points for people and CI. Every target installs what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all setup configure build test run package clean-machine bench fuzz format tidy clean screenshots

all: build

setup:
	@scripts/install-dependencies

# ccache makes rebuilds in another checkout of the same sources cheap. It is looked for when
# configuring, after set-up has installed it, so that the first build already fills it.
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTOVO_WERROR=ON \
	  -DCMAKE_CXX_COMPILER_LAUNCHER="$$(command -v ccache || true)" >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@./$(BUILD_DIR)/tovo

package: build
	@cmake --build $(BUILD_DIR) --target package

# The package on a minimal Debian 12 root, and install-dependencies there (root and mmdebstrap).
clean-machine: package
	@scripts/check-clean-machine "$$(ls -t $(BUILD_DIR)/tovo_*.deb | head -n 1)"

screenshots: configure
	@cmake --build $(BUILD_DIR) --target tovo_screenshots
	@QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tovo-screenshots $(BUILD_DIR)/screenshots

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

fuzz: setup
	@scripts/run-fuzzers $(FUZZ_SECONDS)

# Every C++ file in the repository: core, platform, app, desktop, tovoctl, tools, tests, bench.
format: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Every C++ file of the program and its tools, the Qt side as the core.
tidy: configure
	@git ls-files 'core/*.cpp' 'platform/*.cpp' 'app/*.cpp' 'desktop/*.cpp' 'tovoctl/*.cpp' \
	  'tools/*.cpp' 'main.cpp' | xargs clang-tidy -p $(BUILD_DIR) --quiet

clean:
	@rm -rf $(BUILD_DIR) build-fuzz
