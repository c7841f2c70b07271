# Entry points for a fresh Debian 12 machine. Each target installs the packages it
# needs (scripts/setup-packages.sh), configures, builds and runs.

JOBS ?= $(shell nproc)
CMAKE_FLAGS = -G Ninja -Wno-dev

.PHONY: setup run build test test-asan test-tsan check-format bench clean fuzz-build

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
# check and each fuzz target replayed once), then the tests labelled `tsan` under
# ThreadSanitizer. The sanitizer trees build the system's code at -O1 and keep line tables only
# (-g1): reports still name file and line, and objects and links are much smaller. At -O0 every
# check of the undefined-behaviour sanitizer keeps its data (85 MB in a tool), which each ASan
# process registers at start and scans for pointers at exit; at -O1 the compiler drops the
# checks it can decide and half of that data goes. The ASan tree's test code stays at -O0, with
# fewer checks than the system's code (cmake/PelvorTargets.cmake). PELVOR_BUILD_BENCH brings
# the command-line tools, which the tests start; the sanitizer trees build no benchmarks. The
# TSan tree is built once and its tests run for seconds. The libraries of both sanitizer trees
# compile in unity batches of 32 sources, which parse the headers a quarter as often (a batch of
# 32 costs 0.55 of four of 8 in the TSan tree, 0.66 in the ASan tree; there the compile-alone
# check parses a tenth more, as fewer batches leave fewer first sources to the build; -O0 or -g0
# saved nothing measurable in the TSan tree).
test: setup test-asan test-tsan

test-asan:
	cmake -S . -B build/test $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Debug -DCMAKE_CXX_FLAGS_DEBUG="-O1 -g1" \
	  -DPELVOR_SANITIZE=address,undefined -DPELVOR_BUILD_BENCH=ON -DCMAKE_UNITY_BUILD_BATCH_SIZE=32
	cmake --build build/test -j $(JOBS)
	cd build/test && ctest --output-on-failure -j $(JOBS)

test-tsan:
	cmake -S . -B build/tsan $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O1 -g1 -DNDEBUG" -DPELVOR_SANITIZE=thread -DPELVOR_BUILD_BENCH=OFF \
	  -DCMAKE_UNITY_BUILD_BATCH_SIZE=32
	cmake --build build/tsan -j $(JOBS) --target pelvor_tsan_tests
	cd build/tsan && ctest --output-on-failure -j $(JOBS) -L tsan

# The source format alone (scripts/check-format.sh --fix formats the tree).
check-format:
	scripts/check-format.sh

# Every benchmark executable, then the image writing and listing and the media decoding,
# conversion, DVD encoding and muxing comparisons; each prints its ratios against its peers.
bench: build
	for benchmark in build/release/bench/*/pelvor-bench-*; do $$benchmark || exit 1; done
	bench/imagewrite/run.sh build/release/tools/imagetool/pelvor-imagetool
	bench/imagelist/run.sh build/release
	bench/mediatool/compare_decode.sh build/release
	bench/mediatool/compare_demux.sh build/release
	bench/mediatool/compare_convert.sh build/release
	bench/mediatool/compare_copy.sh build/release
	bench/mediatool/compare_mp4_check.sh build/release
	bench/mediatool/compare_dvd_encode.sh build/release
	bench/dvdtool/compare_scan.sh build/release
	bench/dvdtool/compare_mux.sh build/release
	bench/dvdtool/compare_menu.sh build/release
	bench/dvdtool/compare_titles.sh build/release/tools/dvdtool/pelvor-dvdtool --with-image \
	  --time 20 --bench-disc build/release

# The fuzz targets and seed writers with clang, libFuzzer, ASan and UBSan in build/fuzz.
fuzz-build: setup
	cmake -S tests/fuzz -B build/fuzz $(CMAKE_FLAGS) -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++
	cmake --build build/fuzz -j $(JOBS)

# make fuzz-<name> runs build/fuzz/fuzz_<name> ("-" for "_") for FUZZ_SECONDS on its corpus,
# seeded once from build/fuzz/<name>-seeds; findings land in build/fuzz/<name>-crashes.
FUZZ_SECONDS ?= 60
FUZZ_NAMES = ifo image jpeg-metadata jpeg-loader font-cache subtitle-track monotonizer demux-source \
             input-cluster option-texts filter-config bd-meta bd-index bd-mobj bd-clpi bd-mpls
FUZZ_NAMES += subtitle-stream
FUZZ_NAMES += spdif-output
FUZZ_NAMES += audio-parsers
FUZZ_NAMES += own-decoders
FUZZ_NAMES += encoder-profile
FUZZ_NAMES += vob-packs
FUZZ_NAMES += dvd-source
FUZZ_NAMES += cue-sheet
FUZZ_NAMES += vob-mux
FUZZ_NAMES += menu-template
FUZZ_NAMES += still-picture-loader
FUZZ_NAMES += avi-demuxer
FUZZ_NAMES += rm-demuxer
FUZZ_NAMES += bd-demuxer
FUZZ_NAMES += prototype-names
FUZZ_NAMES += dvd-demuxer
FUZZ_NAMES += dvd-title-span
FUZZ_NAMES += picture-spacing
FUZZ_NAMES += stream-copy
FUZZ_NAMES += mp4-index
FUZZ_MAX_LEN_image = 2097152
FUZZ_MAX_LEN_jpeg-metadata = 262144
FUZZ_MAX_LEN_jpeg-loader = 262144
FUZZ_MAX_LEN_demux-source = 1048576
FUZZ_MAX_LEN_input-cluster = 1048576
FUZZ_MAX_LEN_avi-demuxer = 1048576
FUZZ_MAX_LEN_rm-demuxer = 1048576
FUZZ_MAX_LEN_bd-demuxer = 1048576
FUZZ_MAX_LEN_dvd-demuxer = 1048576
FUZZ_MAX_LEN_dvd-title-span = 1048576
FUZZ_MAX_LEN_picture-spacing = 1048576
FUZZ_MAX_LEN_stream-copy = 1048576
FUZZ_MAX_LEN_mp4-index = 1048576
.PHONY: $(addprefix fuzz-,$(FUZZ_NAMES))

$(addprefix fuzz-,$(FUZZ_NAMES)): fuzz-%: fuzz-build
	$(MAKE) build/fuzz/$*-seeds
	mkdir -p build/fuzz/$*-corpus build/fuzz/$*-crashes
	build/fuzz/fuzz_$(subst -,_,$*) -max_total_time=$(FUZZ_SECONDS) -timeout=10 \
	  -rss_limit_mb=2048 $(if $(FUZZ_MAX_LEN_$*),-max_len=$(FUZZ_MAX_LEN_$*)) \
	  -artifact_prefix=build/fuzz/$*-crashes/ build/fuzz/$*-corpus build/fuzz/$*-seeds

# Seeds: authored IFOs; small images of our writer and of the peers with the crafted images of
# the reader tests; pictures whose metadata exiftool and exiv2 wrote; JPEG pictures; font
# cache files and subtitle scripts; saved timestamp side files; short media files ffmpeg
# writes; authored option texts; filter configuration texts; bdmt files; database files our
# Blu-ray writers make; authored CUE sheets; the menu templates of the template tests; the
# pictures of the still-picture loader's tests.
build/fuzz/ifo-seeds:
	tests/fuzz/make_ifo_corpus.sh $@
build/fuzz/vob-packs-seeds:
	tests/fuzz/make_vob_packs_corpus.sh $@
build/fuzz/dvd-source-seeds:
	tests/fuzz/make_dvd_source_corpus.sh $@
build/fuzz/vob-mux-seeds:
	tests/fuzz/make_vob_mux_corpus.sh $@
build/fuzz/dvd-demuxer-seeds:
	tests/fuzz/make_dvd_demuxer_corpus.sh $@
build/fuzz/dvd-title-span-seeds:
	tests/fuzz/make_dvd_title_span_corpus.sh $@
build/fuzz/image-seeds:
	cmake -S . -B build/release $(CMAKE_FLAGS) -DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF
	cmake --build build/release -j $(JOBS) --target pelvor-imagetool
	tests/fuzz/make_image_corpus.sh $@ build/release/tools/imagetool/pelvor-imagetool
	build/fuzz/write_crafted_seeds $@
build/fuzz/jpeg-metadata-seeds:
	tests/fuzz/make_jpeg_metadata_corpus.sh $@
build/fuzz/jpeg-loader-seeds:
	tests/fuzz/make_jpeg_loader_corpus.sh $@
build/fuzz/font-cache-seeds:
	tests/fuzz/make_font_cache_corpus.sh $@
build/fuzz/subtitle-track-seeds:
	tests/fuzz/make_subtitle_corpus.sh $@
build/fuzz/monotonizer-seeds:
	cp -r tests/data/monotonizer $@
build/fuzz/filter-config-seeds:
	cp -r tests/data/filter-config $@
build/fuzz/encoder-profile-seeds:
	cp -r tests/data/encoder-profiles $@
build/fuzz/demux-source-seeds build/fuzz/input-cluster-seeds:
	tests/fuzz/make_demux_corpus.sh $@
build/fuzz/avi-demuxer-seeds:
	tests/fuzz/make_avi_demuxer_corpus.sh $@
build/fuzz/mp4-index-seeds:
	tests/fuzz/make_mp4_index_corpus.sh $@
build/fuzz/rm-demuxer-seeds:
	tests/fuzz/make_rm_demuxer_corpus.sh $@
build/fuzz/bd-demuxer-seeds:
	tests/fuzz/make_bd_demuxer_corpus.sh $@
build/fuzz/subtitle-stream-seeds:
	tests/fuzz/make_subtitle_stream_corpus.sh $@
build/fuzz/option-texts-seeds:
	tests/fuzz/make_option_texts_corpus.sh $@
build/fuzz/prototype-names-seeds:
	tests/fuzz/make_prototype_names_corpus.sh $@
build/fuzz/spdif-output-seeds:
	tests/fuzz/make_spdif_output_corpus.sh $@
build/fuzz/audio-parsers-seeds:
	tests/fuzz/make_audio_parsers_corpus.sh $@
build/fuzz/cue-sheet-seeds:
	tests/fuzz/make_cue_sheet_corpus.sh $@
build/fuzz/own-decoders-seeds:
	tests/fuzz/make_own_decoders_corpus.sh $@
build/fuzz/bd-meta-seeds:
	tests/fuzz/make_bd_meta_corpus.sh $@
build/fuzz/menu-template-seeds:
	mkdir -p $@
	build/fuzz/make_menu_template_seeds $@
build/fuzz/still-picture-loader-seeds:
	tests/fuzz/make_still_picture_loader_corpus.sh $@
build/fuzz/picture-spacing-seeds:
	tests/fuzz/make_picture_spacing_corpus.sh $@
build/fuzz/stream-copy-seeds:
	tests/fuzz/make_stream_copy_corpus.sh $@
BD_SEEDS = $(foreach kind,index mobj clpi mpls,build/fuzz/bd-$(kind)-seeds)
$(BD_SEEDS):
	build/fuzz/make_bd_seeds $(BD_SEEDS)

clean:
	rm -rf build
