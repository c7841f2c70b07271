#include "media/ffmpeg_line_fold.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

extern "C" {
#include <libavutil/log.h>
}

namespace pelvor {
namespace {

// Lines of one pattern said where they fall: two damaged stretches still show as two.
constexpr int kLinesSaidPerPattern = 4;

// What says a line: its object's kind ("aac", "mpegts"), empty for none.
std::string ObjectKind(void* context) {
    const AVClass* kind = context ? *static_cast<const AVClass* const*>(context) : nullptr;
    if (!kind) return {};
    const char* name = kind->item_name ? kind->item_name(context) : kind->class_name;
    return name ? name : "";
}

// Whether the pattern holds words of its own beside its conversions: "%s" alone (our own
// demuxers' lines, each its own text, come through FFmpeg's log so) is no pattern to fold by.
bool HasWords(std::string_view format) {
    constexpr std::string_view kFlagsAndWidths = "-+ #0123456789.*hlLqjzt";
    for (std::size_t i = 0; i < format.size(); ++i) {
        if (format[i] == '%') {
            ++i;
            while (i < format.size() && kFlagsAndWidths.find(format[i]) != std::string_view::npos)
                ++i;
            continue; // the conversion itself
        }
        if (std::isalpha(static_cast<unsigned char>(format[i]))) return true;
    }
    return false;
}

// Lines come from decoder and demuxer threads alike.
struct TFoldedLines {
    std::mutex lock;
    TFoldedFFmpegLines counts;
};

TFoldedLines& FoldedLines() {
    static TFoldedLines folded;
    return folded;
}

} // namespace

bool TakeFFmpegLine(void* context, int level, const char* format) {
    if (!format || level > av_log_get_level() || !HasWords(format)) return true;
    std::string kind = ObjectKind(context);
    if (kind.empty()) return true;
    TFoldedLines& folded = FoldedLines();
    const std::lock_guard guard(folded.lock);
    TFoldedFFmpegPattern& lines = folded.counts[{std::move(kind), format}];
    lines.level = std::min(lines.level, level);
    return ++lines.count <= kLinesSaidPerPattern;
}

TFoldedFFmpegLines TakeFoldedFFmpegLines() {
    TFoldedLines& folded = FoldedLines();
    const std::lock_guard guard(folded.lock);
    return std::exchange(folded.counts, {});
}

void RestoreFoldedFFmpegLines(TFoldedFFmpegLines lines) {
    TFoldedLines& folded = FoldedLines();
    const std::lock_guard guard(folded.lock);
    folded.counts = std::move(lines);
}

void ReportFoldedFFmpegLines() {
    const TFoldedFFmpegLines counts = TakeFoldedFFmpegLines();
    for (const auto& [key, lines] : counts) {
        if (lines.count <= kLinesSaidPerPattern) continue;
        std::string pattern = key.second;
        while (!pattern.empty() && (pattern.back() == '\n' || pattern.back() == ' '))
            pattern.pop_back();
        const std::string kind = "[" + key.first + "] ";
        // Said as a pattern of no words of its own, so that the counts are never folded.
        av_log(nullptr, lines.level, "%s\n",
               (kind + std::to_string(lines.count - kLinesSaidPerPattern) + " more lines like \"" +
                pattern + "\" not shown")
                   .c_str());
    }
}

} // namespace pelvor
