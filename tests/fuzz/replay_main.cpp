// Replays inputs through a fuzz target without libFuzzer: each file named on the command line,
// or with none an empty input and a few fixed bytes. The main build links every target with
// this driver, so the targets compile against the real libraries and each gets a quick run
// under the test build's sanitizers.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" __attribute__((weak)) int LLVMFuzzerInitialize(int* argc, char*** argv);

int main(int argc, char** argv) {
    // The weak symbol's address is null when the target defines no initialiser; GCC does not
    // know that of weak declarations.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Waddress"
    if (LLVMFuzzerInitialize) LLVMFuzzerInitialize(&argc, &argv);
#pragma GCC diagnostic pop
    if (argc < 2) {
        const std::uint8_t bytes[] = {0x00, 0xFF, 0x7F, 0x80, 'C', 'D', '0', '0', '1', 0x01};
        LLVMFuzzerTestOneInput(nullptr, 0);
        LLVMFuzzerTestOneInput(bytes, sizeof bytes);
        return 0;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream in(argv[i], std::ios::binary);
        if (!in) {
            std::fprintf(stderr, "cannot read %s\n", argv[i]);
            return 1;
        }
        const std::vector<std::uint8_t> input{std::istreambuf_iterator<char>(in), {}};
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    return 0;
}
