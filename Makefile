# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# CI (CI=true) builds with warnings as errors. docs/DEVELOPING.md says what each target does.
PRESET ?= $(if $(CI),ci,dev)
BUILD := build/$(PRESET)
# Suites run side by side, one per core.
JOBS ?= $(shell nproc)
# The sanitizer builds copy the art this build has made rather than drawing it again.
SANITIZER_CONFIGURE := -DMIRAVA_ART_FROM=$(CURDIR)/$(BUILD)

.PHONY: run test check deps configure build window deb test-main build-asan test-asan build-tsan \
        test-tsan test-fuzz contact-sheet format format-check tidy tidy-all clean

# Only what the window needs: the program, its skin and icons, the effect library and the model.
run: window
	$(BUILD)/bin/mirava

# Everything, as CI runs it, failing at the first stage that fails: the format, the whole build
# and every suite of it, clang-tidy, the AddressSanitizer build (suites and fuzzers), the
# ThreadSanitizer build.
test: format-check test-main tidy test-asan test-fuzz test-tsan

# The quick loop after a change: the build, then the suites in their own process, then those that
# start programs and services; the first failure stops it.
check: format-check build
	ctest --preset $(PRESET) -j $(JOBS) -L '^unit$$' --stop-on-failure
	ctest --preset $(PRESET) -j $(JOBS) -L '^integration$$' --stop-on-failure

deps:
	@scripts/install-deps.sh

configure: deps
	cmake --preset $(PRESET)

build: configure
	cmake --build --preset $(PRESET)

window: configure
	cmake --build --preset $(PRESET) --target window

# The Debian package of the build: $(BUILD)/mirava_<version>_<arch>.deb.
deb: build
	cd $(BUILD) && cpack

test-main: build
	ctest --preset $(PRESET) -j $(JOBS)

build-asan: build
	cmake --preset asan $(SANITIZER_CONFIGURE)
	cmake --build --preset asan

test-asan: build-asan
	ctest --preset asan -j $(JOBS)

build-tsan: build
	cmake --preset tsan $(SANITIZER_CONFIGURE)
	cmake --build --preset tsan

test-tsan: build-tsan
	ctest --preset tsan -j $(JOBS)

# The package fuzzer, the stack fuzzer and the camera frame fuzzer (libFuzzer, built by the
# AddressSanitizer build), each for a bounded time from the minimised corpus kept in tests/; new
# inputs go to build/asan/corpus (build/asan/stack-corpus, build/asan/frame-corpus), a crashing
# input to build/asan/ (and the run fails). The reader's diagnostics are dropped through the log
# sink; libpng's complaints about broken pictures go to the standard error, which is closed off
# (libFuzzer's report and the sanitizers' still show).
FUZZ_SECONDS ?= 30
STACK_FUZZ_SECONDS ?= 60
FRAME_FUZZ_SECONDS ?= 30
FUZZ := build/asan
FUZZ_OPTIONS := -timeout=10 -close_fd_mask=2 -rss_limit_mb=2048 -print_final_stats=1
test-fuzz: build-asan
	mkdir -p $(FUZZ)/corpus $(FUZZ)/stack-corpus $(FUZZ)/frame-corpus
	$(FUZZ)/bin/effect_package_fuzzer -max_total_time=$(FUZZ_SECONDS) $(FUZZ_OPTIONS) \
	  -artifact_prefix=$(FUZZ)/ $(FUZZ)/corpus tests/package/fuzz-corpus
	$(FUZZ)/bin/effect_stack_fuzzer -max_total_time=$(STACK_FUZZ_SECONDS) $(FUZZ_OPTIONS) \
	  -artifact_prefix=$(FUZZ)/stack- $(FUZZ)/stack-corpus tests/package/fuzz-corpus
	$(FUZZ)/bin/frame_conversion_fuzzer -max_total_time=$(FRAME_FUZZ_SECONDS) $(FUZZ_OPTIONS) \
	  -artifact_prefix=$(FUZZ)/frame- $(FUZZ)/frame-corpus tests/capture/frame-fuzz-corpus

# Every effect thumbnail with its name, grouped by category: docs/contact-sheet.png.
contact-sheet: configure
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
