# Front door of the build. Every target installs the Debian packages it
# needs first (scripts/install-deps.sh does nothing when all are present).

BUILD_DIR ?= build
BUILD_TYPE ?= RelWithDebInfo
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test run sanitize tsan fuzz deb clean

all: build

deps:
	./scripts/install-deps.sh

configure: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja -DCMAKE_BUILD_TYPE=$(BUILD_TYPE) $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The whole suite, display tests included; fails on any failure.
test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The main job: the demo on a sample recording.
run: build
	./scripts/run-main-job.sh $(BUILD_DIR)

# The Debian package, in $(BUILD_DIR)/package.
deb: build
	cd $(BUILD_DIR) && cpack -G DEB -B package

# The whole suite again with AddressSanitizer and UndefinedBehaviorSanitizer.
sanitize:
	$(MAKE) test BUILD_DIR=build-asan BUILD_TYPE=Debug CMAKE_FLAGS=-DKESTRA_SANITIZE=ON

# The engine's and the player's tests, a short playback soak and a soak of
# file changes through the player's main window under ThreadSanitizer, in
# build-tsan/. Reports from inside system libraries (Mesa, SDL, GLib) are
# suppressed by scripts/tsan-suppressions.txt; any other report fails the
# target.
TSAN_DIR ?= build-tsan
TSAN_TESTS ?= ^(engine_test|player_[a-z_]*test(\..*)?|soak_bench_smoke)$$
TSAN_SOAK_CYCLES ?= 20
TSAN_PLAYER_SOAK_CHANGES ?= 500
tsan: configure
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DKESTRA_TSAN=ON $(CMAKE_FLAGS)
	cmake --build $(TSAN_DIR) -j $(JOBS) --target kestra-samplegen engine_test soak_bench reliability_bench \
	  $$(cmake --build $(TSAN_DIR) --target help | sed -n 's/^\(player_[a-z_]*test\):.*/\1/p')
	# The samples come from the uninstrumented generator: encoding them under
	# ThreadSanitizer takes many minutes, and made later than the
	# instrumented one they count as fresh for the samples fixture.
	cmake --build $(BUILD_DIR) --target kestra-samplegen
	$(BUILD_DIR)/tools/kestra-samplegen --set test $(TSAN_DIR)/samples
	cd $(TSAN_DIR) && TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt halt_on_error=0 exitcode=66" \
	  ctest --output-on-failure -R '$(TSAN_TESTS)'
	TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt exitcode=66" \
	  ./scripts/run-with-display.sh $(TSAN_DIR)/bench/soak_bench --cycles $(TSAN_SOAK_CYCLES)
	TSAN_OPTIONS="suppressions=$(CURDIR)/scripts/tsan-suppressions.txt exitcode=66" KESTRA_MESSAGEBOX=stderr \
	  ./scripts/run-with-display.sh $(TSAN_DIR)/bench/reliability_bench --soak $(TSAN_PLAYER_SOAK_CHANGES)

# Every reader of outside data under libFuzzer with AddressSanitizer and
# UBSan (clang), each for FUZZ_SECONDS, one after the other: the GPS
# readers, profile (INI) files, language files, calibration files and the
# meshes made from them, skins (XML and archives), the update manifest and
# the playlist's stored files.
# Seeds are generated into $(FUZZ_DIR)/seeds/<fuzzer>; inputs that find new
# paths collect in $(FUZZ_DIR)/corpus/<fuzzer>; a crash leaves its input in
# $(FUZZ_DIR) and fails the target. Each fuzzer's final figures (executions
# among them) are printed.
FUZZ_DIR ?= build-fuzz
FUZZ_SECONDS ?= 300
FUZZERS ?= gps_fuzzer profile_fuzzer lingua_fuzzer calibration_fuzzer skin_fuzzer manifest_fuzzer playlist_fuzzer
fuzz: configure
	cmake --build $(BUILD_DIR) --target kestra-samplegen
	cmake -S tests/fuzz -B $(FUZZ_DIR) -G Ninja -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build $(FUZZ_DIR) -j $(JOBS)
	rm -rf $(FUZZ_DIR)/seeds
	./tests/fuzz/make-seeds.sh $(BUILD_DIR)/tools/kestra-samplegen $(FUZZ_DIR)/seeds
	for fuzzer in $(FUZZERS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$fuzzer && \
	  echo "== $$fuzzer" && \
	  LSAN_OPTIONS=suppressions=$(CURDIR)/scripts/lsan-suppressions.txt $(FUZZ_DIR)/$$fuzzer -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -close_fd_mask=3 -timeout=20 -rss_limit_mb=3072 -artifact_prefix=$(FUZZ_DIR)/$$fuzzer- \
	    $(FUZZ_DIR)/corpus/$$fuzzer $(FUZZ_DIR)/seeds/$$fuzzer || exit 1; \
	done

clean:
	rm -rf $(BUILD_DIR) build-asan $(FUZZ_DIR)
