# Thin wrapper over CMake and Ninja: `make run` tabulates the built-in example model and the
# experimental variogram of the example data set, and draws a model over it; `make test` runs
# every test. Build folders:
# build/ (ordinary), the build-*/ of .ci/run and build-python/ (pip install .).
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: run test configure ghostscript python-packages picture
# Targets run one after the other, in the order given: the packages are there before CMake looks
# for them, and two apt-get runs never compete (the builds themselves are parallel).
.NOTPARALLEL:

configure:
	cmake -S . -B $(BUILD) -G Ninja

# The example table in a fresh folder $(1) of the build: both tools built, the blank parameter file
# the tool writes on an empty answer, then its table kolbix.var. $(2) redirects the console output.
define example_table
cmake --build $(BUILD) --target kolbix kolbix-plot
rm -rf $(BUILD)/$(1) && mkdir -p $(BUILD)/$(1)
cd $(BUILD)/$(1) && echo | ../kolbix $(2) && ../kolbix kolbix.par $(2)
endef

run: configure
	$(call example_table,example)
	cat $(BUILD)/example/kolbix.var
	cd $(BUILD)/example && ../kolbix-plot --parameters kolbix.par >/dev/null && \
	  echo "The example model's picture: $$(pwd)/kolbix.eps"
	@# The experimental variogram in build/variogram-example: the example data set as its generator
	@# writes it, the blank parameter file on a first run, then the table of the second.
	cmake --build $(BUILD) --target kolbix-variogram kolbix_variogram_example_data
	rm -rf $(BUILD)/variogram-example && mkdir -p $(BUILD)/variogram-example
	cd $(BUILD)/variogram-example && ../kolbix_variogram_example_data >kolbix-variogram.dat && \
	  ../kolbix-variogram && ../kolbix-variogram
	cat $(BUILD)/variogram-example/kolbix-variogram.var
	@# A model for the same directions (two along north, one along east) out to the last lag,
	@# tabulated by kolbix, and the data's points drawn over its curves.
	cd $(BUILD)/variogram-example && printf '%s\n' 'A model of the example data' \
	  'START OF PARAMETERS:' 'kolbix-model.var' '3 70' '0 0 1' '0 0 1' '90 0 1' '1 0.04' \
	  '1 0.8 90 0 0' '28 150 28' >kolbix-model.par && ../kolbix kolbix-model.par >/dev/null && \
	  ../kolbix-plot --parameters kolbix-model.par --data kolbix-variogram.var >/dev/null && \
	  echo "The model over the data: $$(pwd)/kolbix-model.eps"

# Remakes docs/example-model.png, the example model's picture in the README (needs Ghostscript).
picture: configure ghostscript
	$(call example_table,picture,>/dev/null)
	cd $(BUILD)/picture && ../kolbix-plot --parameters kolbix.par --png --dpi 100 >/dev/null
	cp $(BUILD)/picture/kolbix.png docs/example-model.png
	@echo "docs/example-model.png remade"

# The PostScript render test runs pages through Ghostscript: install it when it is missing.
ghostscript:
	@command -v gs >/dev/null 2>&1 || { echo "installing Ghostscript for the PostScript render test"; \
	  { apt-get install -y -q ghostscript || { apt-get update -q && apt-get install -y -q ghostscript; }; } \
	    </dev/null >/dev/null 2>&1 || { echo "Ghostscript is missing: install it with 'sudo apt-get install ghostscript'"; exit 1; }; }

# The Python module and its tests need these Debian packages (the module links the fitting
# library, which needs Ceres Solver); the interpreter is the one CMake
# builds the module for (Debian's /usr/bin/python3 unless it was given another). Installed when
# root and missing, else one line names the command; CMake is configured after this, so a module
# whose packages were just installed is built in the same make test.
python_packages = python3-dev python3-pybind11 python3-numpy python3-pytest python3-scipy \
  python3-dask python3-distributed libceres-dev
python := $(or $(shell sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' $(BUILD)/CMakeCache.txt 2>/dev/null),$(wildcard /usr/bin/python3),python3)
python_ready = "$(python)" -c 'import os, sysconfig, numpy, pybind11, pytest, scipy, dask, distributed; \
  raise SystemExit(not os.path.exists(os.path.join(sysconfig.get_paths()["include"], "Python.h")) \
                   or not os.path.exists("/usr/include/ceres/ceres.h"))' \
  >/dev/null 2>&1

python-packages:
	@$(python_ready) || { echo "installing the Python module's build and test packages"; \
	  { apt-get install -y -q $(python_packages) || \
	    { apt-get update -q && apt-get install -y -q $(python_packages); }; } </dev/null >/dev/null 2>&1 \
	  && $(python_ready) || \
	  { echo "The Python module's packages are missing for $(python): install them with 'sudo apt-get install $(python_packages)'"; exit 1; }; }

test: python-packages configure ghostscript
	cmake --build $(BUILD) -j $(JOBS)
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@# The Python module's tests, run by the interpreter it was built for (Debian's /usr/bin/python3
	@# unless CMake was given another); pytest's status 5, no test collected, fails the target too.
	@python=$$(sed -n 's/^Python3_EXECUTABLE:FILEPATH=//p' $(BUILD)/CMakeCache.txt); \
	if ls $(BUILD)/python/subs.*.so >/dev/null 2>&1; then \
	  echo "pytest tests/python, $$python"; \
	  PYTHONPATH=$(abspath $(BUILD))/python KOLBIX_BINARY=$(abspath $(BUILD))/kolbix \
	    PYTHONDONTWRITEBYTECODE=1 "$$python" -m pytest -q tests/python; \
	else echo "The Python module was not built: see 'Python module' in the CMake output"; exit 1; fi
