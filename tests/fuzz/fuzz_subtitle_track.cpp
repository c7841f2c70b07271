// Feeds a subtitle track the way a stream does: the bytes up to the first NUL are the codec
// header, every further NUL-separated piece a dialogue line (when it starts "Dialogue") or a
// plain-text subtitle; the text scanner wraps fallback runs as the events go in. Then the
// track is rendered into every output at a few moments on a small frame.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "picture/text/ass_track.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    Tass_lib& lib = GlobalAssLib();
    Tass_track track(lib);
    const std::size_t end = input.find('\0');
    track.process_extradata(input.substr(0, end));
    if (end == std::string_view::npos) track.prepare_srt(0);
    input.remove_prefix(end == std::string_view::npos ? input.size() : end + 1);
    long long start = 0;
    while (!input.empty()) {
        const std::size_t cut = input.find('\0');
        const std::string_view piece = input.substr(0, cut);
        if (piece.starts_with("Dialogue"))
            track.process_data(piece);
        else
            track.process_text(piece, start, 1500);
        start += 500;
        input.remove_prefix(cut == std::string_view::npos ? input.size() : cut + 1);
    }
    Tass_renderer renderer(lib);
    renderer.set_width(160);
    renderer.set_height(120);
    for (double moment : {0.0, 0.75, 2.0}) {
        int changed = 0;
        TPictureRect box;
        track.render_zel(moment, changed, &renderer, box);
        track.render_zel_YUV(moment, changed, &renderer, box);
        AVSubtitleRect rect;
        if (track.render_avrect(moment + 0.1, changed, &renderer, rect)) {
            av_free(rect.data[0]);
            av_free(rect.data[1]);
        }
    }
    std::vector<std::string> styles;
    track.get_styles(styles, -1);
    return 0;
}
