# The two commands of the README:
#   make run    set up, build and start Tagloom
#   make test   set up, build (plain and with sanitizers) and run every test
# Binaries land in build/bin/.

JOBS      ?= $(shell nproc)
BUILD     := build
ASAN      := build-asan
CMAKE_GEN := -G Ninja
export ASAN_OPTIONS := detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

FUZZ      := build-fuzz
FUZZ_SECONDS ?= 60

.PHONY: all setup build build-asan run test test-plain test-asan bench fuzz clean

all: build

setup:
	@bash scripts/setup.sh

$(BUILD)/build.ninja: CMakeLists.txt
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTAGLOOM_WERROR=ON

$(ASAN)/build.ninja: CMakeLists.txt
	cmake -S . -B $(ASAN) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DTAGLOOM_SANITIZE=ON \
	  -DTAGLOOM_BUILD_BENCH=OFF -DTAGLOOM_WERROR=ON

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

build-asan: setup $(ASAN)/build.ninja
	cmake --build $(ASAN) -j $(JOBS)

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display here to open the Tagloom window; use $(BUILD)/bin/tagloom-cli (see README)."; \
	else \
	  exec $(BUILD)/bin/Tagloom; \
	fi

test-plain: build
	cd $(BUILD) && ctest -j $(JOBS) --output-on-failure --timeout 600

test-asan: build-asan
	cd $(ASAN) && ctest -j $(JOBS) --output-on-failure --timeout 900

test: test-plain test-asan

bench: build
	@bash bench/run.sh $(BUILD)

# libFuzzer targets (clang, ASan, UBSan), each run for FUZZ_SECONDS.
fuzz: setup
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTAGLOOM_FUZZ=ON -DTAGLOOM_BUILD_GUI=OFF -DTAGLOOM_BUILD_BENCH=OFF -DTAGLOOM_WERROR=ON
	cmake --build $(FUZZ) -j $(JOBS)
	bash tests/fuzz/run.sh $(FUZZ) $(FUZZ_SECONDS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ)
