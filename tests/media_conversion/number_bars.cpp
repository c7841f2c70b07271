#include "tests/media_conversion/number_bars.h"

namespace pelvor::test {

std::string NumberBarsFilter() {
    // Bar b is white where bit 15 - b of the picture's number is set; grey above and below.
    return "geq=lum='if(between(Y\\,H/3\\,2*H/3)\\,"
           "if(mod(floor(N/pow(2\\,15-floor(X*16/W)))\\,2)\\,235\\,16)\\,128)':cb=128:cr=128";
}

std::string WithNumberBars(std::string arguments) {
    for (std::size_t at; (at = arguments.find("{bars")) != std::string::npos;) {
        const std::size_t end = arguments.find('}', at);
        const std::string first = arguments.substr(at + 5, end - at - 5);
        std::string bars = NumberBarsFilter();
        if (!first.empty()) bars.replace(bars.find("floor(N/"), 8, "floor((N+" + first + ")/");
        arguments.replace(at, end + 1 - at, "\"" + bars + "\"");
    }
    return arguments;
}

} // namespace pelvor::test
