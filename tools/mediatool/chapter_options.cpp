/*
 * Takes the chapter options out of an argument list and later turns them into a chapter
 * collection. The request carries the parsed values between the two steps, with NaN as the period
 * when none was asked for. Explicit starts are added first and must all fit; periodic chapters
 * follow and may stop early with a warning.
 */
#include "chapter_options.h"

#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "foundation/format.h"

namespace pelvor {
namespace {

// The whole text must be one number, so "12x" and an empty text fail. std::from_chars also accepts
// "inf" and "nan", which the finite test refuses.
bool ParseSeconds(std::string_view text, double& seconds) {
    const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), seconds);
    return failure == std::errc{} && end == text.data() + text.size() && std::isfinite(seconds) &&
           seconds >= 0;
}

// Every comma needs a number after it: "0,60," fails on the empty last piece. Starts parsed before
// the failure stay in `starts`.
bool ParseStarts(std::string_view list, std::vector<double>& starts) {
    while (true) {
        const std::size_t comma = list.find(',');
        double seconds = 0;
        if (!ParseSeconds(list.substr(0, comma), seconds)) return false;
        starts.push_back(seconds);
        if (comma == std::string_view::npos) return true;
        list.remove_prefix(comma + 1);
    }
}

} // namespace

bool TakeChapterOptions(std::vector<std::string>& args, TChapterRequest& request,
                        std::string& error) {
    for (std::size_t i = 0; i < args.size();) {
        // Copied, like the value below, because the erase shifts the strings of `args`.
        const std::string name = args[i];
        if (name != "--chapters" && name != "--chapters-every") {
            ++i;
            continue;
        }
        if (i + 1 >= args.size()) {
            error = name + " needs a value";
            return false;
        }
        const std::string value = args[i + 1];
        // The index stays where it is, since the next argument has moved into this place. What is
        // left in `args` afterwards holds neither option.
        args.erase(args.begin() + std::ptrdiff_t(i), args.begin() + std::ptrdiff_t(i) + 2);
        // A repeated "--chapters" adds to the starts, while a repeated "--chapters-every" replaces
        // the period.
        if (name == "--chapters" ? !ParseStarts(value, request.starts)
                                 : !ParseSeconds(value, request.every) || request.every == 0) {
            error = Format("%s takes %s, not \"%s\"", name,
                           name == "--chapters" ? "start seconds separated by commas"
                                                : "a number of seconds above 0",
                           value);
            return false;
        }
    }
    return true;
}

std::shared_ptr<TChapter_collection> MakeRequestedChapters(const TChapterRequest& request,
                                                           double duration, std::string& error,
                                                           std::string& warning) {
    auto chapters = std::make_shared<TChapter_collection>();
    for (double start : request.starts)
        if (chapters->Add_New_Chapter(start)->start_time() != start) {
            error = Format("a title holds at most %d chapters", chapters->max_chapters());
            return nullptr;
        }
    if (std::isnan(request.every)) return chapters;
    chapters->SetAuto_add_period(request.every);
    // Written as a negation so that a NaN duration is caught too; the explicit starts are still
    // returned.
    if (!(duration > 0)) {
        warning = "the input's duration is unknown: no chapters every so many seconds";
        return chapters;
    }
    // Every start before the end; one on the end would be empty.
    const double steps = std::min(std::ceil(duration / request.every) - 1, double(INT_MAX));
    // With a period of 300 seconds, an input of 600 gives ceil(2) - 1 = 1 step and one of 650
    // gives 2; an input no longer than the period gives none. The cap at INT_MAX keeps the
    // conversion to int defined when the period is tiny.
    if (!chapters->Add_Chapters(int(steps), request.every))
        warning = Format("the chapters stop at the maximum of %d", chapters->max_chapters());
    return chapters;
}

} // namespace pelvor
