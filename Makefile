# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# CI (CI=true) builds with warnings as errors.
PRESET ?= $(if $(CI),ci,dev)
BUILD := build/$(PRESET)

.PHONY: run test deps build deb test-main test-asan test-tsan test-fuzz contact-sheet format \
        format-check tidy tidy-all clean

run: build
	$(BUILD)/bin/mirava

test: format-check test-main tidy test-asan test-tsan test-fuzz

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

# The Debian package of the build: $(BUILD)/mirava_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack

test-main: build
	ctest --preset $(PRESET)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan --target tests_engine tests_ui
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --target tests_threaded
	ctest --preset tsan

# The package fuzzer, the stack fuzzer and the camera frame fuzzer (clang + libFuzzer), each for a
# bounded time from the minimised corpus kept in tests/; new inputs go to build/fuzz/corpus
# (build/fuzz/stack-corpus, build/fuzz/frame-corpus), a crashing input to build/fuzz/ (and the run
# fails). The reader's diagnostics are dropped through the log sink; libpng's complaints about
# broken pictures go to the standard error, which is closed off (libFuzzer's report and the
# sanitizers' still show).
FUZZ_SECONDS ?= 30
STACK_FUZZ_SECONDS ?= 60
FRAME_FUZZ_SECONDS ?= 30
test-fuzz: deps
	cmake --preset fuzz
	cmake --build --preset fuzz
	mkdir -p build/fuzz/corpus
	build/fuzz/bin/effect_package_fuzzer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -close_fd_mask=2 \
	  -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/ \
	  build/fuzz/corpus tests/package/fuzz-corpus
	mkdir -p build/fuzz/stack-corpus
	build/fuzz/bin/effect_stack_fuzzer -max_total_time=$(STACK_FUZZ_SECONDS) -timeout=10 \
	  -close_fd_mask=2 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/stack- \
	  build/fuzz/stack-corpus tests/package/fuzz-corpus
	mkdir -p build/fuzz/frame-corpus
	build/fuzz/bin/frame_conversion_fuzzer -max_total_time=$(FRAME_FUZZ_SECONDS) -timeout=10 \
	  -close_fd_mask=2 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=build/fuzz/frame- \
	  build/fuzz/frame-corpus tests/capture/frame-fuzz-corpus

# Every effect thumbnail with its name, grouped by category: docs/contact-sheet.png.
contact-sheet: build
	cmake --build --preset $(PRESET) --target contact-sheet

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

# Fails, naming the lines, when a tracked C++ file is not formatted as .clang-format says.
format-check: deps
	git ls-files '*.cpp' '*.h' | xargs clang-format --dry-run --Werror

# clang-tidy (.clang-tidy) on the product sources changed against main, or on those of the last
# commit on main; tidy-all on every source, tests included. Both use the build's compile commands.
tidy: build
	scripts/tidy.sh $(BUILD)

tidy-all: build
	scripts/tidy.sh $(BUILD) --all

clean:
	rm -rf build
