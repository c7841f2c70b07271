// The chapter marks a conversion asks for on the command line: "--chapters T,T,..." (start
// seconds) and "--chapters-every S" (a chapter every S seconds of the input).
#pragma once

#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "dvd/mux/chapter_collection.h"

namespace pelvor {

struct TChapterRequest {
    std::vector<double> starts;
    double every = std::numeric_limits<double>::quiet_NaN();
    bool Empty() const { return starts.empty() && std::isnan(every); }
};

// Takes the chapter options out of `args`; false with `error` set for a malformed one.
bool TakeChapterOptions(std::vector<std::string>& args, TChapterRequest& request,
                        std::string& error);

// The chapters of an input lasting `duration` seconds; none with `error` set when the starts
// hold more chapters than a title may have. `warning` tells when the periodic chapters
// stopped at that maximum.
std::shared_ptr<TChapter_collection> MakeRequestedChapters(const TChapterRequest& request,
                                                           double duration, std::string& error,
                                                           std::string& warning);

} // namespace pelvor
