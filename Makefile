# Thin wrapper over CMake and Ninja: `make run` tabulates the built-in example model, `make test` runs
# every test. Build folders: build/ (ordinary) and build-sanitize/ (used by .ci/run).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test configure ghostscript

configure:
	cmake -S . -B $(BUILD) -G Ninja

run: configure
	cmake --build $(BUILD) --target kolbix
	rm -rf $(BUILD)/example && mkdir -p $(BUILD)/example
	cd $(BUILD)/example && echo | ../kolbix && ../kolbix kolbix.par && cat kolbix.var

# The PostScript render test runs pages through Ghostscript: install it when it is missing.
ghostscript:
	@command -v gs >/dev/null 2>&1 || { echo "installing Ghostscript for the PostScript render test"; \
	  { apt-get install -y -q ghostscript || { apt-get update -q && apt-get install -y -q ghostscript; }; } \
	    </dev/null >/dev/null 2>&1 || { echo "Ghostscript is missing: install it with 'sudo apt-get install ghostscript'"; exit 1; }; }

test: configure ghostscript
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
