# make play  - install what is missing, build, lay out play/ and start a local game
# make test  - build with the sanitizers and run every test
# make bench - build and run the benchmarks
# make fuzz  - build the fuzz targets with clang and run each for FUZZ_SECONDS

PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libtelnet-dev libcli11-dev socat telnet zlib1g-dev
FUZZ_PACKAGES := clang libclang-rt-14-dev
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60

.PHONY: play test bench fuzz deps build clean

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Run as root:"; \
	    echo "  apt-get install -y $$missing"; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B build-release -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build build-release -j$(JOBS) --target sandreavers

play: build
	@mkdir -p play
	@for f in data/*; do [ -e play/$$(basename $$f) ] || cp $$f play/; done
	cd play && ../build-release/sandreavers

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSANDREAVERS_SANITIZE=ON >/dev/null
	cmake --build build-test -j$(JOBS)
	cd build-test && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

bench: deps
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSANDREAVERS_BENCH=ON >/dev/null
	cmake --build build-bench -j$(JOBS)
	bench/run build-bench

fuzz:
	$(MAKE) deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANDREAVERS_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j$(JOBS)
	for f in build-fuzz/*_fuzz; do mkdir -p build-fuzz/corpus/$$(basename $$f); \
	  $$f -max_total_time=$(FUZZ_SECONDS) build-fuzz/corpus/$$(basename $$f) || exit 1; done

clean:
	rm -rf build-release build-test build-bench build-fuzz
