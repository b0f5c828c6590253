# Thin wrapper over CMake and Ninja: `make run` tabulates the built-in example model, `make test` runs
# every test. Build folders: build/ (ordinary) and build-sanitize/ (used by .ci/run).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test configure

configure:
	cmake -S . -B $(BUILD) -G Ninja

run: configure
	cmake --build $(BUILD) --target kolbix
	rm -rf $(BUILD)/example && mkdir -p $(BUILD)/example
	cd $(BUILD)/example && echo | ../kolbix && ../kolbix kolbix.par && cat kolbix.var

test: configure
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
