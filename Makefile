# The two commands of the README: `make run` and `make test`. Both install what is missing first.
# CI (CI=true) builds with warnings as errors.
PRESET ?= $(if $(CI),ci,dev)
BUILD := build/$(PRESET)

.PHONY: run test deps build test-main test-asan test-tsan format clean

run: build
	$(BUILD)/bin/mirava-render --source pattern --vcam

test: test-main test-asan test-tsan

deps:
	@scripts/install-deps.sh

build: deps
	cmake --preset $(PRESET)
	cmake --build --preset $(PRESET)

test-main: build
	ctest --preset $(PRESET)

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan --target tests_engine
	ctest --preset asan

test-tsan: deps
	cmake --preset tsan
	cmake --build --preset tsan --target tests_threaded
	ctest --preset tsan

format:
	git ls-files '*.cpp' '*.h' | xargs clang-format -i

clean:
	rm -rf build
