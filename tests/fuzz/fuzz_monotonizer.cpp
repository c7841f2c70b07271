// Feeds arbitrary bytes to the monotonizer's side-file reader, then uses what was loaded the
// way an input file would: durations, a seek, a packet and a save.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/byte_order.h"
#include "media/monotonizer.h"
#include "tests/storage/storage_test_support.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    // The reader wants the file size it was made for; take it from the input so that the
    // fuzzer gets past the header.
    constexpr std::size_t kFileSizeAt = 48;
    const std::int64_t file_size =
        size >= kFileSizeAt + 8 ? static_cast<std::int64_t>(LoadLE64(data + kFileSizeAt)) : 0;
    TMonotonizer monotonizer;
    monotonizer.avinit(0, 0, file_size, true);
    test::MemoryStream input(std::vector<std::uint8_t>(data, data + size));
    if (!monotonizer.LoadFromStream(input)) return 0;
    monotonizer.ts_duration();
    monotonizer.have_regressing_section();
    monotonizer.find_position(1000);
    monotonizer.Find_Section(1.0, false);
    for (std::size_t i = 0; i < monotonizer.Count(); ++i)
        monotonizer.Items(static_cast<int>(i))->pos_cur();
    monotonizer.update_ts(0, true, 2.0, 0.04, 100, 10);
    test::MemoryStream output;
    monotonizer.SaveToStream(output);
    return 0;
}
