// Writes the crafted images of the reader tests into the folder named by the argument, as
// seeds of the image fuzzer. Media larger than their image (zeros past it) are written as
// the image alone.
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "tests/storage/crafted_cases.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: write_crafted_seeds FOLDER\n");
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    std::filesystem::create_directories(folder);
    for (const auto& [name, make] : pelvor::test::crafted::AllImages()) {
        const pelvor::test::crafted::Crafted crafted = make();
        std::ofstream out(folder / (std::string("crafted-") + name + ".iso"), std::ios::binary);
        out.write(reinterpret_cast<const char*>(crafted.Image.data()),
                  static_cast<std::streamsize>(crafted.Image.size()));
        if (!out) return 1;
    }
    return 0;
}
