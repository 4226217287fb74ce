# Entry points for building, testing and running Velmora.
BUILD_DIR ?= build
ASAN_DIR  ?= build-asan
FUZZ_DIR  ?= build-fuzz
FUZZ_SECONDS ?= 600
RELEASE_DIR ?= build-release
JOBS      ?= $(shell nproc 2>/dev/null || echo 2)
GENERATOR := $(shell command -v ninja >/dev/null 2>&1 && echo "-G Ninja")
LAUNCHER  := $(shell command -v ccache >/dev/null 2>&1 && echo "-DCMAKE_CXX_COMPILER_LAUNCHER=ccache")

.PHONY: all deps build release release-clang test run install gui screenshots asan tsan bench \
        checker-bench timing-bench fpga fpga-bench fpga-calibrate fuzz clean format

all: build

deps:
	bash scripts/install-deps.sh

$(BUILD_DIR)/CMakeCache.txt:
	cmake -S . -B $(BUILD_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug

build: $(BUILD_DIR)/CMakeCache.txt
	cmake --build $(BUILD_DIR) -j $(JOBS)

# The optimised build of the programs a user runs (tests keep the debug build).
$(RELEASE_DIR)/CMakeCache.txt:
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF

release: $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS)

test: deps
	$(MAKE) build
	cd $(BUILD_DIR) && ctest --output-on-failure -j $(JOBS)

# The demo: the 8-tap FIR filter of examples/ compiled by the optimised velmora-cli with its
# settings, pipelined, checked, with its testbench and report, and the testbench run in
# Icarus Verilog; the outputs go to out/ and a summary ends the run.
DEMO ?= examples/fir8
DEMO_NAME := $(notdir $(DEMO))
run: deps
	$(MAKE) $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target velmora-cli
	mkdir -p out
	$(RELEASE_DIR)/velmora-cli --env $(DEMO).env --out-dir out --timing --check --seed 1 \
	  --testbench --report $(DEMO).tessel
	cd out && iverilog -g2005 -o $(DEMO_NAME).vvp $(DEMO_NAME).v $(DEMO_NAME)_tb.v
	cd out && vvp -n $(DEMO_NAME).vvp > $(DEMO_NAME).sim || { cat $(DEMO_NAME).sim; exit 1; }
	@bash scripts/run-summary.sh $(DEMO).tessel out $(DEMO_NAME)

# The desktop program, started from the repository so that it finds help.txt.
gui: deps
	$(MAKE) build
	$(BUILD_DIR)/velmora

# The README's pictures of the desktop program, made by the program itself.
screenshots: build
	mkdir -p docs
	cd $(BUILD_DIR) && QT_QPA_PLATFORM=offscreen VELMORA_SCREENSHOT_DIR=$(CURDIR)/docs ./windows_test screenshots

# Installs the optimised programs and the examples under PREFIX (default /usr/local).
PREFIX ?= /usr/local
install: release
	cmake --install $(RELEASE_DIR) --prefix $(PREFIX)

# Everything (programs, tests, benchmarks) built optimised with Clang, warnings as errors,
# and the test suite run on that build: the optimiser and NDEBUG must not change a result.
CLANG_DIR ?= build-release-clang
release-clang: deps
	cmake -S . -B $(CLANG_DIR) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=Release \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_BENCH=ON
	cmake --build $(CLANG_DIR) -j $(JOBS)
	cd $(CLANG_DIR) && ctest --output-on-failure -j $(JOBS)

# The test suite (without the desktop program) under ThreadSanitizer, optimised with Clang.
TSAN_DIR ?= build-tsan
tsan: deps
	cmake -S . -B $(TSAN_DIR) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_TSAN=ON -DVELMORA_UI=OFF
	cmake --build $(TSAN_DIR) -j $(JOBS)
	cd $(TSAN_DIR) && TSAN_OPTIONS=halt_on_error=1 ctest --output-on-failure -j $(JOBS)

asan: deps
	cmake -S . -B $(ASAN_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Debug -DVELMORA_SANITIZE=ON
	cmake --build $(ASAN_DIR) -j $(JOBS)
	cd $(ASAN_DIR) && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS)

# Fuzzes the whole compile (source text plus settings text) for FUZZ_SECONDS seconds with
# libFuzzer under ASan and UBSan, starting from the designs of examples/ and tests/. New
# inputs collect in $(FUZZ_DIR)/corpus; a failing input is saved as $(FUZZ_DIR)/crash-*.
fuzz: deps
	cmake -S . -B $(FUZZ_DIR) $(GENERATOR) $(LAUNCHER) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g" -DCMAKE_C_COMPILER=clang \
	  -DCMAKE_CXX_COMPILER=clang++ -DVELMORA_FUZZ=ON -DBUILD_TESTING=OFF
	cmake --build $(FUZZ_DIR) -j $(JOBS) --target compile_fuzz
	rm -rf $(FUZZ_DIR)/seeds
	bash scripts/fuzz-seeds.sh $(FUZZ_DIR)/seeds
	mkdir -p $(FUZZ_DIR)/corpus
	cd $(FUZZ_DIR) && UBSAN_OPTIONS=print_stacktrace=1 ./compile_fuzz \
	  -max_total_time=$(FUZZ_SECONDS) -timeout=30 -rss_limit_mb=2048 -max_len=16384 \
	  -print_final_stats=1 corpus seeds

# Benchmarks: an optimised build of the programs under bench/, each printing its table.
# checker_bench also builds Verilator models and runs Icarus (make checker-bench alone).
bench:
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target const_mul_bench design_bench checker_bench \
	  timing_bench
	$(RELEASE_DIR)/bench/const_mul_bench
	$(RELEASE_DIR)/bench/design_bench
	$(RELEASE_DIR)/bench/timing_bench --sizes 1000,10000 --limit 30
	$(RELEASE_DIR)/bench/checker_bench

checker-bench:
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target checker_bench
	$(RELEASE_DIR)/bench/checker_bench

# The pipelining pass alone, beside the pass-by-pass walk it replaces.
timing-bench:
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target timing_bench
	$(RELEASE_DIR)/bench/timing_bench --sizes 1000,10000 --limit 30

# The real FPGA flow on one design: DESIGN (a TESSEL file, its .env beside it used when
# there is one, or ENV=FILE) compiled by the optimised velmora-cli with VELMORA_ARGS
# (default --timing), every input and output registered, Yosys synth_ice40, then
# nextpnr-ice40 on an HX8K (ct256) with SEEDS placement seeds, each limited to PNR_TIMEOUT
# seconds. Prints the measured clock (the median seed), logic cells and flip-flops, and the
# report's estimate beside them when it has one. Files go to out/fpga/NAME.
SEEDS ?= 3
PNR_TIMEOUT ?= 300
VELMORA_ARGS ?= --timing
fpga: deps
	@test -n "$(DESIGN)" || { echo "usage: make fpga DESIGN=path/to/design.tessel [ENV=file.env] [VELMORA_ARGS=...]"; exit 2; }
	$(MAKE) $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target velmora-cli
	FPGA_SEEDS=$(SEEDS) FPGA_TIMEOUT=$(PNR_TIMEOUT) bash scripts/fpga/design.sh \
	  $(RELEASE_DIR)/velmora-cli "$(DESIGN)" "$(ENV)" "" $(VELMORA_ARGS)

# Pipelining to a clock measured on the FPGA flow: fir8, a 16-tap FIR with 16-bit taps, a sum
# of absolute differences, a 4-term 12-bit dot product, ratio and magnitude, each pipelined
# to 50, 100 and 150 MHz by the iCE40 HX model and at the unit-delay limits 4, 2 and 1; one
# table of measured against target and estimated clocks and of flip-flops (out/fpga-bench).
fpga-bench: deps
	$(MAKE) $(RELEASE_DIR)/CMakeCache.txt
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target velmora-cli
	FPGA_SEEDS=$(SEEDS) FPGA_TIMEOUT=$(PNR_TIMEOUT) bash scripts/fpga/bench.sh $(RELEASE_DIR)/velmora-cli

# The delay calibration of the FPGA flow: small designs of every node operation over a
# range of widths, each between registers, through the same flow, then whole designs for
# the routing allowance; the raw figures and the fitted delay table go to data/fpga/ (see
# scripts/fpga/calibrate.sh and route-fit.sh). Designs already measured are kept.
fpga-calibrate: deps
	bash scripts/fpga/calibrate.sh
	bash scripts/fpga/fit.sh data/fpga/ice40-hx.csv > data/fpga/ice40-hx.fit
	cmake -S . -B $(RELEASE_DIR) $(GENERATOR) -DCMAKE_BUILD_TYPE=Release -DVELMORA_BENCH=ON -DBUILD_TESTING=OFF
	cmake --build $(RELEASE_DIR) -j $(JOBS) --target velmora-cli fpga_estimate
	bash scripts/fpga/route-fit.sh $(RELEASE_DIR)/velmora-cli $(RELEASE_DIR)/bench/fpga_estimate

format:
	find src tests bench -name '*.cpp' -o -name '*.h' | xargs clang-format -i

clean:
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(RELEASE_DIR) $(FUZZ_DIR) $(CLANG_DIR) out
