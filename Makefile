# The two commands of the README:
#   make run    set up, build and start Tagloom
#   make test   set up, build (plain and with sanitizers) and run every test
# Binaries land in build/bin/. For installing:
#   make install [PREFIX=/usr/local] [DESTDIR=...]   a Release build, installed
#   make package                                     the Debian package, checked by lintian

JOBS      ?= $(shell nproc)
BUILD     := build
ASAN      := build-asan
CMAKE_GEN := -G Ninja
export ASAN_OPTIONS := detect_leaks=1:abort_on_error=1:strict_string_checks=1
export UBSAN_OPTIONS := print_stacktrace=1:halt_on_error=1
export LSAN_OPTIONS := suppressions=$(CURDIR)/tests/lsan.supp:print_suppressions=0

FUZZ      := build-fuzz
FUZZ_SECONDS ?= 60

PREFIX    ?= /usr/local
RELEASE   := build-release
PACKAGE   := build-package
CLANG     := build-clang
# An installed program keeps its settings in the user's folder; Release
# builds of the programs only, with warnings as errors as every build here.
INSTALL_CONFIG := -DCMAKE_BUILD_TYPE=Release -DTAGLOOM_INSTALLED_BUILD=ON -DTAGLOOM_WERROR=ON \
  -DTAGLOOM_BUILD_TESTS=OFF -DTAGLOOM_BUILD_BENCH=OFF
# Debian's compiler and linker flags (hardening), as a Debian package build has them.
DEB_FLAGS = CFLAGS="$$(dpkg-buildflags --get CFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  CXXFLAGS="$$(dpkg-buildflags --get CXXFLAGS) $$(dpkg-buildflags --get CPPFLAGS)" \
  LDFLAGS="$$(dpkg-buildflags --get LDFLAGS)"

.PHONY: all setup build build-asan run test test-plain test-asan bench fuzz clean \
  install package release-clang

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

# Only the window and what it needs: the tests, benchmarks and fuzz targets
# wait for `make test`.
run: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS) --target Tagloom
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ] && [ -z "$$QT_QPA_PLATFORM" ]; then \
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

# Configured every time, so a new PREFIX takes effect.
install: setup
	cmake -S . -B $(RELEASE) $(CMAKE_GEN) $(INSTALL_CONFIG) -DCMAKE_INSTALL_PREFIX=$(PREFIX)
	cmake --build $(RELEASE) -j $(JOBS)
	DESTDIR=$(DESTDIR) cmake --install $(RELEASE) --strip

# $(PACKAGE)/tagloom_<version>_<arch>.deb, installing below /usr.
package: setup
	export DEB_BUILD_MAINT_OPTIONS=hardening=+all; $(DEB_FLAGS) \
	  cmake -S . -B $(PACKAGE) $(CMAKE_GEN) $(INSTALL_CONFIG) -DCMAKE_INSTALL_PREFIX=/usr
	cmake --build $(PACKAGE) -j $(JOBS)
	rm -f $(PACKAGE)/tagloom_*.deb
	cd $(PACKAGE) && cpack -G DEB
	lintian --fail-on error $(PACKAGE)/tagloom_*.deb

# The whole tree, tests too, as a Release build with clang++ (CI builds it,
# so that neither compiler's warnings go unnoticed).
release-clang: setup
	CC=clang CXX=clang++ cmake -S . -B $(CLANG) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release -DTAGLOOM_WERROR=ON
	cmake --build $(CLANG) -j $(JOBS)

clean:
	rm -rf $(BUILD) $(ASAN) $(FUZZ) $(RELEASE) $(PACKAGE) $(CLANG)
