// Replays inputs through a fuzz target without libFuzzer: `fuzz_replay <target> [file...]` feeds
// each file named after the target, or with none an empty input and a few fixed bytes. The main
// build links every target into this driver, so the targets compile against the real libraries
// and each gets a quick run under the test build's sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string_view>
#include <vector>

// Each target's entry points, renamed after it by the build (replay_targets.inc lists them).
#define PELVOR_FUZZ_TARGET(name)                                                                   \
    extern "C" int FuzzOneInput_##name(const std::uint8_t* data, std::size_t size);                \
    extern "C" __attribute__((weak)) int FuzzInitialize_##name(int* argc, char*** argv);
#include "replay_targets.inc"
#undef PELVOR_FUZZ_TARGET

namespace {

struct TReplayTarget {
    std::string_view name;
    int (*one_input)(const std::uint8_t* data, std::size_t size);
    // Null where the target defines no initialiser (a weak symbol left undefined).
    int (*initialize)(int* argc, char*** argv);
};

const TReplayTarget kReplayTargets[] = {
#define PELVOR_FUZZ_TARGET(name) {#name, FuzzOneInput_##name, FuzzInitialize_##name},
#include "replay_targets.inc"
#undef PELVOR_FUZZ_TARGET
};

const TReplayTarget* FindTarget(std::string_view name) {
    for (const TReplayTarget& target : kReplayTargets)
        if (target.name == name) return &target;
    return nullptr;
}

} // namespace

int main(int argc, char** argv) {
    const TReplayTarget* target = argc > 1 ? FindTarget(argv[1]) : nullptr;
    if (!target) {
        std::fprintf(stderr, "usage: fuzz_replay <target> [input...]: no such target\n");
        return 2;
    }
    // The target sees its name as the program and the inputs after it, as libFuzzer would.
    --argc;
    ++argv;
    if (target->initialize) target->initialize(&argc, &argv);
    if (argc < 2) {
        const std::uint8_t bytes[] = {0x00, 0xFF, 0x7F, 0x80, 'C', 'D', '0', '0', '1', 0x01};
        target->one_input(nullptr, 0);
        target->one_input(bytes, sizeof bytes);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in), {}};
        target->one_input(input.data(), input.size());
    }
    return 0;
}
