// A wildcard mask on file names as disc and Windows masks are written: "*" and "?" only,
// letters compared without regard to case (also beyond ASCII), "*.*" for every name.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

class TFileMask {
public:
    explicit TFileMask(std::string_view Mask);
    bool Matches(std::string_view Name) const;

private:
    std::string FPattern;
};

} // namespace pelvor
