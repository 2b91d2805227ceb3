# make play  - install what is missing, build, lay out play/ and start a local game
# make test  - build with the sanitizers and run every test
# make bench - build and run the benchmarks

PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libtelnet-dev libcli11-dev socat telnet
JOBS ?= $(shell nproc)

.PHONY: play test bench deps build clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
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

clean:
	rm -rf build-release build-test build-bench
