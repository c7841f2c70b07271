// A page item's media file opened to decode one of its streams, as the page's sound sources
// and video graphics play theirs. Only the chosen stream is read and decoded.
#pragma once

#include <memory>
#include <string>

#include "media/input/input_file_cluster.h"

namespace pelvor {

// The n-th (from 0) stream of the type in the list, or its first stream of that type when
// it has fewer; null when it has none.
TMultimediaStreamList::StreamPtr FindStreamOfType(const TMultimediaStreamList& streams,
                                                  AVMediaType type, int n);

// The input has nothing more to give: closed, ended or failed.
bool InputEnded(EDecoderStatus status);

class TMenu_Media_Source {
public:
    // How far before a late start or a restart decoding begins, so that it finds a key
    // frame and the decoders settle before the first frame used.
    static constexpr double kSeekLead = 6.0;

    TMenu_Media_Source() = default;
    ~TMenu_Media_Source() { Close(); }
    TMenu_Media_Source(const TMenu_Media_Source&) = delete;
    TMenu_Media_Source& operator=(const TMenu_Media_Source&) = delete;

    // Opens the file and its stream to play from `start` seconds on: a start later than 8 s
    // seeks to 6 s before it (earlier starts decode from the beginning). False, closed,
    // when the file does not open or holds no stream of the type.
    bool Open(const std::string& file, AVMediaType type, int n, double start);
    // Whether it was open.
    bool Close();
    bool opened() const { return FInput != nullptr; }

    // To max(position, 0) seconds of the file; DECSTAT_CLOSED when not open.
    EDecoderStatus Seek(double position);
    // The next packet; `own` tells whether it decoded into the chosen stream.
    EDecoderStatus Decode(bool& own);
    TMultimediaStream& stream() const { return *FStream; }

private:
    std::shared_ptr<TFFmpegInputFileCluster> FInput;
    TMultimediaStreamList::StreamPtr FStream;
};

} // namespace pelvor
