# Wraps CMake. `make` builds, `make check` builds and runs every test,
# `make check-asan` does the same under AddressSanitizer and
# UndefinedBehaviorSanitizer, `make check-tsan` runs the tests that use
# threads under ThreadSanitizer, `make demo` shows the programs at work,
# `make install` installs the build into PREFIX (under DESTDIR when set) and
# `make uninstall` removes what it wrote, `make package` builds the Debian
# packages (build-deb/*.deb).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
FUZZ_BUILD ?= build-fuzz
BENCH_BUILD ?= build-bench
DEB_BUILD  ?= build-deb
JOBS       ?= $(shell nproc)
FUZZ_SECONDS ?= 20
PREFIX     ?= /usr/local
DESTDIR    ?=
CMAKE_ARGS ?=
ifeq ($(CI),true)
CMAKE_ARGS += -DTESSEL_WERROR=ON
endif

.PHONY: all build check check-asan check-tsan demo deps deps-fuzz fuzz fuzz-smoke bench install package uninstall clean

all: build

deps:
	@sh scripts/install-deps

deps-fuzz:
	@sh scripts/install-deps fuzz

$(BUILD)/CMakeCache.txt: | deps
	cmake -S . -B $(BUILD) $(CMAKE_ARGS)

build: deps $(BUILD)/CMakeCache.txt
	cmake --build $(BUILD) -j $(JOBS)

check: build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

check-asan: deps
	cmake -S . -B $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DTESSEL_SANITIZE=ON $(CMAKE_ARGS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS)

# Only the tests labelled "threads" and the programs they need.
check-tsan: deps
	cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTESSEL_SANITIZE_THREAD=ON $(CMAKE_ARGS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -L threads --no-tests=error

demo: build
	@sh scripts/demo $(BUILD)

# The fuzz build is checked by AddressSanitizer, which sees more than the
# C library's fortified calls would: it is built without the hardening.
fuzz: deps-fuzz
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DTESSEL_FUZZ=ON -DTESSEL_TESTS=OFF -DTESSEL_HARDEN=OFF \
	  "-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" \
	  "-DCMAKE_C_FLAGS=-fsanitize=fuzzer-no-link,address,undefined" \
	  "-DCMAKE_SHARED_LINKER_FLAGS=-fsanitize=address,undefined -shared-libsan"
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

# Every fuzz program for FUZZ_SECONDS on a corpus folder; fails on any finding.
fuzz-smoke: fuzz
	sh scripts/fuzz-smoke $(FUZZ_BUILD) $(FUZZ_SECONDS)

bench: deps
	cmake -S . -B $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DTESSEL_BENCH=ON -DTESSEL_TESTS=OFF
	cmake --build $(BENCH_BUILD) -j $(JOBS)

# The packages install under /usr, with libtessel in the loader's own
# folder: they are built from a tree of their own configured so. Their
# timestamps are the last commit's, so that one commit gives the same
# packages wherever and whenever it is built.
SOURCE_DATE_EPOCH ?= $(shell git -C '$(CURDIR)' log -1 --format=%ct 2>/dev/null)
package: deps
	rm -f $(DEB_BUILD)/*.deb $(DEB_BUILD)/*.ddeb
	cmake -S . -B $(DEB_BUILD) -DCMAKE_INSTALL_PREFIX=/usr -DTESSEL_PACKAGING=ON \
	  -DTESSEL_TESTS=OFF $(CMAKE_ARGS)
	$(if $(SOURCE_DATE_EPOCH),SOURCE_DATE_EPOCH=$(SOURCE_DATE_EPOCH)) \
	  cmake --build $(DEB_BUILD) -j $(JOBS) --target package
	@ls -1 $(DEB_BUILD)/*.deb $(DEB_BUILD)/*.ddeb

# Installs the build into PREFIX, under DESTDIR when it is set; the
# programs find the libraries relative to themselves, so any PREFIX works.
install: build
	DESTDIR='$(DESTDIR)' cmake --install $(BUILD) --prefix '$(PREFIX)'

# Removes what the last install of $(BUILD) wrote (give the same DESTDIR).
uninstall:
	DESTDIR='$(DESTDIR)' cmake --build $(BUILD) --target uninstall

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(FUZZ_BUILD) $(BENCH_BUILD) $(DEB_BUILD)
