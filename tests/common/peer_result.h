// What a peer's run gives back: its exit status and its standard output and error together.
#pragma once

#include <string>

namespace pelvor::test {

struct Result {
    int Status = -1;
    std::string Output;
};

} // namespace pelvor::test
