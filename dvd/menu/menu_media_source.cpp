/*
 * Opens a media file, picks one stream, discards the others and passes on what the decoder reports
 * packet by packet. Input and stream are set together at the end of a successful Open and dropped
 * together by Close, so stream() may be used only in between.
 */
#include "dvd/menu/menu_media_source.h"

#include <algorithm>

namespace pelvor {
namespace {

// Sources that start this late are sought to a little before their start.
constexpr double kPreSeekFrom = 8.0;

} // namespace

bool InputEnded(EDecoderStatus status) {
    return status == DECSTAT_CLOSED || status == DECSTAT_CRASH || status == DECSTAT_END ||
           status == DECSTAT_ERROR;
}

// A negative n skips the first lookup, as the cast would turn it into a huge index.
TMultimediaStreamList::StreamPtr FindStreamOfType(const TMultimediaStreamList& streams,
                                                  AVMediaType type, int n) {
    TMultimediaStreamList::StreamPtr stream;
    if (n >= 0) stream = streams.getstream_by_type(type, std::size_t(n));
    return stream ? stream : streams.getstream_by_type(type, 0);
}

bool TMenu_Media_Source::Open(const std::string& file, AVMediaType type, int n, double start) {
    Close();
    if (file.empty()) return false;
    auto input = std::make_shared<TFFmpegInputFileCluster>();
    input->Add_file(file, 0);
    if (input->open() < 1) return false;
    TMultimediaStreamList::StreamPtr stream = FindStreamOfType(*input->streams(), type, n);
    if (!stream) {
        input->close();
        return false;
    }
    for (const auto& other : input->streams()->Streams())
        if (other != stream) other->set_Discard(AVDISCARD_ALL);
    // Nothing has reached the members yet, so a failure here leaves the source closed.
    if (!input->open_playback()) {
        input->close_playback();
        input->close();
        return false;
    }
    FInput = std::move(input);
    FStream = std::move(stream);
    // A start of 10 seeks to 4, one of exactly 8 does not seek; the target stays above 2, so it
    // needs no clamp.
    if (start > kPreSeekFrom) FInput->seek(start - kSeekLead);
    return true;
}

bool TMenu_Media_Source::Close() {
    if (!FInput) return false;
    FInput->close_playback();
    FInput->close();
    FInput.reset();
    FStream.reset();
    return true;
}

// The clamp lets callers subtract a lead freely: 2 less 6 becomes 0.
EDecoderStatus TMenu_Media_Source::Seek(double position) {
    return FInput ? FInput->seek(std::max(position, 0.0)) : DECSTAT_CLOSED;
}

// A false `own` does not mean the end; only the status tells that.
EDecoderStatus TMenu_Media_Source::Decode(bool& own) {
    own = false;
    if (!FInput) return DECSTAT_CLOSED;
    TFFmpegInputFileCluster::StreamPtr stream;
    const EDecoderStatus status = FInput->decode_packet(stream);
    own = status == DECSTAT_DATA && stream == FStream;
    return status;
}

} // namespace pelvor
