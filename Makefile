# Entry points for a fresh machine. `make run` sets up and starts Morvex;
# `make test` sets up and runs every test.
BUILD ?= build
ASAN_BUILD ?= build-asan
JOBS ?= $(shell nproc)
# CI builds to run the tests, not to debug them: line tables are enough.
DEBUG_INFO ?= $(if $(CI),lines,full)
# Larger batches parse and instantiate the shared templates fewer times: a
# fifth less compile time from scratch, but a change to one file recompiles
# twice as many neighbours, so only CI, which always builds everything, uses them.
BATCH_SIZE ?= $(if $(CI),16,8)
# The test programs' own code need not be fast, only the product it drives:
# CI compiles it with -Og, in half to two thirds of the time -O2 takes, while the
# product's libraries keep their -O2.
TEST_OPTIMIZATION ?= $(if $(CI),-Og,)

.PHONY: deps configure build build-asan run peers test test-unit test-asan bench format clean package package-check fuzz

deps:
	bash scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DMORVEX_DEBUG_INFO=$(DEBUG_INFO) -DMORVEX_BATCH_SIZE=$(BATCH_SIZE) \
		-DMORVEX_TEST_OPTIMIZATION=$(TEST_OPTIMIZATION)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: build
	$(BUILD)/app/morvex

peers:
	bash tests/peers/install.sh

test: build peers
	bash scripts/run-tests.sh $(BUILD)

test-unit: build
	cd $(BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

# Only what the sanitizer run tests: the display-free libraries and their tests.
build-asan: deps
	cmake -S . -B $(ASAN_BUILD) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DMORVEX_SANITIZE=ON -DMORVEX_BUILD_UI=OFF -DMORVEX_BUILD_BENCH=OFF \
		-DMORVEX_BATCH_SIZE=$(BATCH_SIZE)
	cmake --build $(ASAN_BUILD) -j $(JOBS)

test-asan: build-asan
	cd $(ASAN_BUILD) && ctest -L unit --output-on-failure -j $(JOBS)

# A Debian package of this build (build/morvex_<version>_<arch>.deb).
package: build
	cmake --build $(BUILD) --target package

# Builds the package, installs it, starts it until its endpoint answers, removes it.
package-check: build
	bash scripts/check-package.sh $(BUILD)

# A long run of one fuzz target under the sanitizers, from its seed corpus.
FUZZ_TARGET ?= DocumentReaderFuzz
FUZZ_RUNS ?= 10000000
FUZZ_SEED ?= $(shell date +%s)
fuzz: build-asan
	cd $(ASAN_BUILD)/fuzz && ./$(FUZZ_TARGET) -runs=$(FUZZ_RUNS) -seed=$(FUZZ_SEED) $(CURDIR)/fuzz/corpus/$(FUZZ_TARGET)

bench: build peers
	bash scripts/run-benchmarks.sh $(BUILD)

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD) $(ASAN_BUILD)
