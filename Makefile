# Entry points for a fresh Debian 12 machine. Each target installs the packages it
# needs (scripts/setup-packages.sh), configures, builds and runs.

JOBS ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -Wno-dev

.PHONY: setup run build test test-asan test-tsan check-format bench clean fuzz-ifo fuzz-image \
        fuzz-jpeg-metadata fuzz-monotonizer fuzz-bd-meta fuzz-bd-index fuzz-bd-mobj fuzz-bd-clpi \
        fuzz-bd-mpls

setup:
	@scripts/setup-packages.sh

# Optimised build, then the application's window.
run: build
	build/release/app/ui/pelvor-manager

# Optimised build of the libraries, tools and benchmarks.
build: setup
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/release -j $(JOBS)

# Every test under AddressSanitizer and UndefinedBehaviorSanitizer (with the source format
# check), then the tests labelled `tsan` under ThreadSanitizer.
test: setup test-asan test-tsan

test-asan:
	cmake -S . -B build/test $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug \
	  -DPELVOR_SANITIZE=address,undefined -DPELVOR_BUILD_BENCH=ON
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DPELVOR_SANITIZE=thread -DPELVOR_BUILD_BENCH=OFF
	cmake --build build/tsan -j $(JOBS) --target pelvor_tsan_tests
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L tsan

# The source format alone (scripts/check-format.sh --fix formats the tree).
check-format:
	scripts/check-format.sh

# Benchmarks print their ratios against zlib and the peer image tools.
bench: build
	build/release/bench/crc/pelvor-bench-crc
	bench/imagewrite/run.sh build/release/bench/imagetool/pelvor-imagetool
	bench/imagelist/run.sh build/release

# The IFO reader under libFuzzer (clang) for FUZZ_SECONDS, seeded with authored IFOs.
FUZZ_SECONDS ?= 60
fuzz-ifo: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_ifo
	@[ -d build/fuzz/ifo-seeds ] || tests/fuzz/make_ifo_corpus.sh build/fuzz/ifo-seeds
	mkdir -p build/fuzz/ifo-corpus build/fuzz/ifo-crashes
	build/fuzz/fuzz_ifo -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=build/fuzz/ifo-crashes/ build/fuzz/ifo-corpus build/fuzz/ifo-seeds

# The image reader under libFuzzer for FUZZ_SECONDS, seeded with small images of our own
# writer and of the peers.
fuzz-image: setup
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/release -j $(JOBS) --target pelvor-imagetool
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_image
	@[ -d build/fuzz/image-seeds ] || tests/fuzz/make_image_corpus.sh build/fuzz/image-seeds \
	  build/release/bench/imagetool/pelvor-imagetool
	mkdir -p build/fuzz/image-corpus build/fuzz/image-crashes
	build/fuzz/fuzz_image -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -max_len=2097152 -artifact_prefix=build/fuzz/image-crashes/ \
	  build/fuzz/image-corpus build/fuzz/image-seeds

# The JPEG metadata readers and writers under libFuzzer for FUZZ_SECONDS, seeded with
# pictures whose metadata exiftool and exiv2 wrote.
fuzz-jpeg-metadata: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_jpeg_metadata
	@[ -d build/fuzz/jpeg-metadata-seeds ] || tests/fuzz/make_jpeg_metadata_corpus.sh build/fuzz/jpeg-metadata-seeds
	mkdir -p build/fuzz/jpeg-metadata-corpus build/fuzz/jpeg-metadata-crashes
	build/fuzz/fuzz_jpeg_metadata -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -max_len=262144 -artifact_prefix=build/fuzz/jpeg-metadata-crashes/ \
	  build/fuzz/jpeg-metadata-corpus build/fuzz/jpeg-metadata-seeds

# The monotonizer's side-file reader under libFuzzer, seeded with saved streams.
fuzz-monotonizer: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_monotonizer
	mkdir -p build/fuzz/monotonizer-corpus build/fuzz/monotonizer-crashes
	build/fuzz/fuzz_monotonizer -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=build/fuzz/monotonizer-crashes/ build/fuzz/monotonizer-corpus \
	  tests/data/monotonizer

# The disc-library metadata reader under libFuzzer for FUZZ_SECONDS, seeded with bdmt files.
fuzz-bd-meta: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_bd_meta
	@[ -d build/fuzz/bd-meta-seeds ] || tests/fuzz/make_bd_meta_corpus.sh build/fuzz/bd-meta-seeds
	mkdir -p build/fuzz/bd-meta-corpus build/fuzz/bd-meta-crashes
	build/fuzz/fuzz_bd_meta -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=build/fuzz/bd-meta-crashes/ build/fuzz/bd-meta-corpus build/fuzz/bd-meta-seeds

# The index, movie object, clip information and playlist readers under libFuzzer for
# FUZZ_SECONDS, seeded with files our writers make.
fuzz-bd-index fuzz-bd-mobj fuzz-bd-clpi fuzz-bd-mpls: fuzz-bd-%: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS) --target fuzz_bd_$* make_bd_seeds
	@[ -d build/fuzz/bd-mpls-seeds ] || build/fuzz/make_bd_seeds build/fuzz/bd-index-seeds \
	  build/fuzz/bd-mobj-seeds build/fuzz/bd-clpi-seeds build/fuzz/bd-mpls-seeds
	mkdir -p build/fuzz/bd-$*-corpus build/fuzz/bd-$*-crashes
	build/fuzz/fuzz_bd_$* -max_total_time=$(FUZZ_SECONDS) -timeout=10 -rss_limit_mb=2048 \
	  -artifact_prefix=build/fuzz/bd-$*-crashes/ build/fuzz/bd-$*-corpus build/fuzz/bd-$*-seeds

clean:
	rm -rf build
