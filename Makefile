# Entry points for people and CI. Every target installs what is missing first.
BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
FUZZ_SECONDS ?= 60
JOBS ?= $(shell nproc)

.PHONY: all setup configure build test run package bench fuzz format tidy clean screenshots

all: build

setup:
	@scripts/install-dependencies

# ccache, where installed, makes rebuilds in another checkout of the same sources cheap.
CCACHE := $(shell command -v ccache)
export CCACHE_BASEDIR := $(CURDIR)
export CCACHE_NOHASHDIR := 1

configure: setup
	@cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) -DTOVO_WERROR=ON \
	  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE)) >/dev/null

build: configure
	@cmake --build $(BUILD_DIR) -j $(JOBS)

test: build
	@ctest --test-dir $(BUILD_DIR) --output-on-failure -j $(JOBS)

run: build
	@./$(BUILD_DIR)/tovo

package: build
	@cmake --build $(BUILD_DIR) --target package

screenshots: configure
	@cmake --build $(BUILD_DIR) --target tovo_screenshots
	@QT_QPA_PLATFORM=offscreen ./$(BUILD_DIR)/tovo-screenshots $(BUILD_DIR)/screenshots

bench: build
	@scripts/run-benchmarks $(BUILD_DIR)

fuzz: setup
	@scripts/run-fuzzers $(FUZZ_SECONDS)

format: setup
	@git ls-files '*.cpp' '*.h' | xargs clang-format -i

tidy: configure
	@git ls-files 'core/*.cpp' 'platform/*.cpp' 'main.cpp' | xargs clang-tidy -p $(BUILD_DIR) --quiet

clean:
	@rm -rf $(BUILD_DIR) build-fuzz
