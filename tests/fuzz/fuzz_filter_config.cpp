// Feeds arbitrary configuration texts to a chain of test stages: as one text, and as lines
// the way option lists reach a chain; then writes the chain's text and reads it back.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "tests/foundation/filter_test_stages.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    using namespace pelvor::test;
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    TTestChain chain;
    chain.AddStage<Tgain_filter>();
    chain.AddStage<Tdelay_filter>();
    chain.AddStage<Tmeter_filter>();
    chain.AddStage<Tgain_filter>().set_auto_config(true);
    chain.SetConfig(text);

    std::vector<std::string> lines(1);
    for (char c : text) {
        if (c == '\n')
            lines.emplace_back();
        else
            lines.back() += c;
    }
    chain.apply_configuration(lines);
    chain.getfilter(1)->set_config(text);
    chain.process(1);

    const std::string written = chain.GetConfig();
    TTestChain copy;
    copy.AddStage<Tgain_filter>();
    copy.AddStage<Tdelay_filter>();
    copy.AddStage<Tmeter_filter>();
    copy.SetConfig(written);
    // What a chain writes reads back into the same settings.
    if (copy.GetConfig() != written) __builtin_trap();
    return 0;
}
