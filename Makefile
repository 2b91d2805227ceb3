# make play  - install what is missing, build, lay out play/ and start a local game
# make test  - build with the sanitizers and run every test
# make bench - build and run the benchmarks (make bench-build: only build them)
# make fuzz  - build the fuzz targets with clang and run each for FUZZ_SECONDS
# make install [PREFIX=/usr/local] [DESTDIR=] - install the door, its files and manual
# make package - build the Debian package (BUILD/sandreavers_VERSION_ARCH.deb)

PACKAGES := g++ cmake make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
            libtelnet-dev libcli11-dev socat telnet dpkg-dev lintian man-db zlib1g-dev libvterm-dev \
            rsh-redone-client libsodium-dev binkd libssh-dev openssh-client \
            libboost-dev libssl-dev openssl chromium chromium-driver python3-selenium \
            $(if $(shell command -v npm),,npm)
FUZZ_PACKAGES := clang libclang-rt-14-dev
BENCH_PACKAGES := libvterm-dev
JOBS ?= $(shell nproc)
FUZZ_SECONDS ?= 60
PREFIX ?= /usr/local
DESTDIR ?=
BUILD ?= build-release

.PHONY: play play-dir serve test bench bench-build fuzz deps build install package clean

deps:
	@missing=$$(for p in $(PACKAGES) $(EXTRA_PACKAGES); do dpkg-query -W -f='$${Status}\n' $$p 2>/dev/null \
	  | grep -q 'install ok installed' || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  if [ "$$(id -u)" = 0 ]; then \
	    DEBIAN_FRONTEND=noninteractive apt-get update -qq && \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $$missing; \
	  else \
	    echo "Missing packages. Install them as root (one line):"; \
	    echo "  sudo apt-get install -y" $$missing; exit 1; \
	  fi; \
	fi

build: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=Release >/dev/null
	cmake --build $(BUILD) -j$(JOBS) --target sandreavers sandreavers_docs

# play/, a game directory of its own for the local game
play-dir:
	@mkdir -p play
	@for f in data/*; do [ -e play/$$(basename $$f) ] || cp $$f play/; done

play: build play-dir
	cd play && $(abspath $(BUILD))/sandreavers

# A local server a browser on this machine plays: http://127.0.0.1:8023/
serve: build play-dir
	$(abspath $(BUILD))/sandreavers serve --web 127.0.0.1:8023 --data-dir play

install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)" --strip

package: build
	cd $(BUILD) && cpack -G DEB >/dev/null
	@ls $(BUILD)/sandreavers_*.deb

test: deps
	cmake -S . -B build-test -DCMAKE_BUILD_TYPE=Debug -DSANDREAVERS_SANITIZE=ON >/dev/null
	cmake --build build-test -j$(JOBS)
	cd build-test && ASAN_OPTIONS=detect_leaks=0 ctest --output-on-failure -j$(JOBS)

bench: bench-build
	bench/run build-bench

bench-build:
	$(MAKE) deps EXTRA_PACKAGES="$(BENCH_PACKAGES)"
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DSANDREAVERS_BENCH=ON >/dev/null
	cmake --build build-bench -j$(JOBS)

# Each target starts from a copy of its committed seeds (fuzz/corpus/NAME)
# and runs for FUZZ_SECONDS; what it finds lands in build-fuzz/findings/.
# Every target runs even when one fails; the rule fails at the end.
fuzz:
	$(MAKE) deps EXTRA_PACKAGES="$(FUZZ_PACKAGES)"
	CXX=clang++ cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo -DSANDREAVERS_FUZZ=ON >/dev/null
	cmake --build build-fuzz -j$(JOBS)
	@mkdir -p build-fuzz/findings; failed=""; \
	for f in build-fuzz/*_fuzz; do name=$$(basename $$f); \
	  rm -rf build-fuzz/corpus/$$name; mkdir -p build-fuzz/corpus/$$name; \
	  cp fuzz/corpus/$$name/* build-fuzz/corpus/$$name/ 2>/dev/null; \
	  echo "== $$name"; \
	  $$f -max_total_time=$(FUZZ_SECONDS) -print_final_stats=1 \
	    -artifact_prefix=build-fuzz/findings/$$name- build-fuzz/corpus/$$name \
	    2>build-fuzz/$$name.log || failed="$$failed $$name"; \
	  grep -E '^stat::number_of_executed_units|property broken|^SUMMARY' build-fuzz/$$name.log; \
	done; \
	if [ -n "$$failed" ]; then echo "fuzz findings in:$$failed (see build-fuzz/*.log, build-fuzz/findings/)"; exit 1; fi

clean:
	rm -rf build-release build-test build-bench build-fuzz
