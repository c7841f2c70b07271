/*
 * Builds all names on the first request and hands out references into that static table, which
 * stay valid until the program ends.
 */
#include "drives/device/peripheral_types.h"

#include <array>

#include "foundation/format.h"

namespace pelvor {
namespace {

std::array<std::string, kPeripheralTypeTextCount> MakeTexts() {
    std::array<std::string, kPeripheralTypeTextCount> texts{
        "00 - Hard disk",     "01 - Tape drive",   "02 - Printer", "03 - Processor",
        "04 - WORM unit",     "05 - CD-ROM drive", "06 - Scanner", "07 - RAM disk",
        "08 - Media changer", "09 - Comm device",  "0A - ASC IT8", "0B - ASC IT8"};
    // Fills the entries the initializer left empty, 0Ch to 1Eh.
    for (std::size_t type = 0x0C; type <= 0x1E; ++type)
        texts[type] = SafeFormat("%.2x - N/A", type);
    texts[0x1F] = "1F - UNKNOWN unit";
    texts[32] = "No device";
    return texts;
}

} // namespace

const std::string& PeripheralTypeText(std::size_t index) {
    static const std::array<std::string, kPeripheralTypeTextCount> texts = MakeTexts();
    // An index past the table reads as "No device": 200 gives entry 32.
    return texts[index < texts.size() ? index : texts.size() - 1];
}

} // namespace pelvor
