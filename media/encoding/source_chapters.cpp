/*
 * Copies the source's chapters once, at construction, with their times shifted so that `zero`
 * becomes 0.
 */
#include "media/encoding/source_chapters.h"

#include <algorithm>
#include <cmath>

#include "foundation/log.h"

namespace pelvor {
namespace {

double ChapterSeconds(std::int64_t ticks, ::AVRational time_base) {
    // An unusable time base gives NAN, which makes the constructor skip the chapter.
    return time_base.num > 0 && time_base.den > 0 ? double(ticks) * av_q2d(time_base) : NAN;
}

} // namespace

TSourceChapters::TSourceChapters(const AVFormatContext& source, double zero) {
    if (!source.chapters) return;
    const unsigned listed = source.nb_chapters;
    const unsigned taken = std::min(listed, unsigned(kMaxChapters));
    if (taken < listed)
        AddLogFmt(LK_WARNING, "The source lists %u chapters: the first %u are kept", listed, taken);
    for (unsigned i = 0; i < taken; ++i) {
        const AVChapter* chapter = source.chapters[i];
        if (!chapter) continue;
        const double start = ChapterSeconds(chapter->start, chapter->time_base) - zero;
        const double end = ChapterSeconds(chapter->end, chapter->time_base) - zero;
        // The end is tested in negated form so that NAN fails too. With `zero` at 10, a chapter
        // from 5 to 9 s ends at -1 and is dropped, while one from 8 to 12 s is kept as 0 to 2.
        if (!std::isfinite(start) || !(end >= 0)) continue;
        const AVDictionaryEntry* title = av_dict_get(chapter->metadata, "title", nullptr, 0);
        // Times past any real length stay countable in microseconds.
        constexpr double kLatest = 1e9;
        FChapters.push_back({chapter->id, std::clamp(start, 0.0, kLatest), std::min(end, kLatest),
                             title ? title->value : ""});
    }
}

} // namespace pelvor
