// An own demuxer that skips damaged bytes says so, and the parser stage hands out the frame
// the loss cut short as it stands: the first frame after the gap is cut as it is in the
// intact stream. A gap inside a picture's slices keeps the slices after it in the picture. Joined
// to the cut frame's header instead, a key picture decodes as the cut picture (its sequence header
// ignored), and the whole group of pictures after it is lost.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
}

#include "media/codec_registry.h"
#include "media/demux_source.h"
#include "picture/core/av_owners.h"
#include "tests/common/scratch_folder.h"

namespace pelvor {
namespace parser_data_loss_test {

constexpr int kPictures = 12;
// The picture the gap cuts; the stream resumes at the next one.
constexpr int kCutPicture = 5;

// An MPEG-2 elementary stream of small pictures whose brightness changes, each a key picture
// after its sequence header, and where each picture starts in it.
struct Elementary {
    std::string bytes;
    std::vector<std::size_t> starts;
};

Elementary EncodeMpeg2() {
    Elementary stream;
    const TAvCodecContextPtr encoder(
        avcodec_alloc_context3(avcodec_find_encoder(AV_CODEC_ID_MPEG2VIDEO)));
    if (!encoder) return stream;
    encoder->width = encoder->height = 64;
    encoder->pix_fmt = AV_PIX_FMT_YUV420P;
    encoder->time_base = {1, 25};
    encoder->max_b_frames = 0;
    encoder->bit_rate = 400000;
    const TAvFramePtr frame(av_frame_alloc());
    const TAvPacketPtr packet(av_packet_alloc());
    frame->width = frame->height = 64;
    frame->format = AV_PIX_FMT_YUV420P;
    if (avcodec_open2(encoder.get(), nullptr, nullptr) == 0 &&
        av_frame_get_buffer(frame.get(), 0) == 0) {
        auto take = [&] {
            while (avcodec_receive_packet(encoder.get(), packet.get()) == 0) {
                stream.starts.push_back(stream.bytes.size());
                stream.bytes.append(reinterpret_cast<const char*>(packet->data),
                                    std::size_t(packet->size));
                av_packet_unref(packet.get());
            }
        };
        for (int n = 0; n < kPictures; ++n) {
            av_frame_make_writable(frame.get());
            for (int plane = 0; plane < 3; ++plane)
                std::memset(frame->data[plane], plane ? 128 : 16 + n,
                            std::size_t(frame->linesize[plane]) * (plane ? 32 : 64));
            frame->pts = n;
            avcodec_send_frame(encoder.get(), frame.get());
            take();
        }
        avcodec_send_frame(encoder.get(), nullptr);
        take();
    }
    return stream;
}

// The bytes the demuxer gives, in pieces that ignore where pictures start, each after the
// bytes it skips.
struct Piece {
    std::size_t size;
    std::size_t skipped_before = 0;
};
std::vector<Piece> g_pieces;

class TLossyDemuxer : public IOwnDemuxer {
public:
    int ReadHeader(AVFormatContext& context, const TDemuxOpenRequest&) override {
        AVStream* stream = avformat_new_stream(&context, nullptr);
        if (!stream) return AVERROR(ENOMEM);
        stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
        stream->codecpar->codec_id = AV_CODEC_ID_MPEG2VIDEO;
        stream->time_base = {1, 90000};
        return 0;
    }
    int ReadPacket(AVFormatContext& context, AVPacket& packet) override {
        if (next_ == g_pieces.size()) return AVERROR_EOF;
        const Piece& piece = g_pieces[next_++];
        if (piece.skipped_before > 0) {
            avio_skip(context.pb, std::int64_t(piece.skipped_before));
            lost_ = true;
        }
        return std::min(av_get_packet(context.pb, &packet, int(piece.size)), 0);
    }
    std::vector<int> TakeDataLoss() override {
        return std::exchange(lost_, false) ? std::vector<int>{0} : std::vector<int>{};
    }
    EStreamParsing NeedsParsing(int) const override { return EStreamParsing::Full; }

private:
    std::size_t next_ = 0;
    bool lost_ = false;
};

const TOwnInputFormat kLossyFormat{
    "pelvor_lossy_es", "Elementary stream with gaps",
    nullptr,           0,
    nullptr,           [] { return std::unique_ptr<IOwnDemuxer>(new TLossyDemuxer); }};

// Pieces of at most 700 bytes up to `cut`, then the bytes up to `resume` lost, then the rest.
std::vector<Piece> PiecesAround(std::size_t cut, std::size_t resume, std::size_t end) {
    std::vector<Piece> pieces;
    for (std::size_t at = 0; at < end;) {
        const std::size_t skipped = at == cut ? resume - cut : 0;
        at += skipped;
        const std::size_t stop = at < cut ? cut : end;
        const std::size_t size = std::min<std::size_t>(700, stop - at);
        pieces.push_back({size, skipped});
        at += size;
    }
    return pieces;
}

// Where the slice of row `row` (1 the first) of the picture starting at `picture` starts.
std::size_t SliceOfRow(const std::string& bytes, std::size_t picture, int row) {
    for (std::size_t at = picture + 4; at + 3 < bytes.size(); ++at)
        if (bytes.compare(at, 3, std::string("\0\0\1", 3)) == 0 && bytes[at + 3] == row) return at;
    return bytes.size();
}

TEST(ParserDataLoss, TheFrameAfterAGapIsCutAsInTheIntactStream) {
    // Registering again changes nothing; with neither probe nor extensions the format is
    // opened only by its name, so it stays for the tests after.
    RegisterInputFormat(&kLossyFormat, false);
    const Elementary intact = EncodeMpeg2();
    ASSERT_EQ(intact.starts.size(), std::size_t(kPictures));
    const std::size_t cut_picture = intact.starts[kCutPicture];
    const std::size_t resume = intact.starts[kCutPicture + 1];
    ASSERT_EQ(intact.bytes.substr(resume, 4), std::string("\0\0\1\xb3", 4));
    // The picture before the gap is cut after its headers (a parser that has seen no slice
    // of it does not end it at the next sequence header) or inside its slices; the same
    // pieces without a gap give every picture whole. A gap that ends inside the same picture,
    // at a later slice or inside one before it, takes only its own bytes: the picture goes
    // on with the bytes after it, as a decoder reads them.
    struct Case {
        const char* name;
        std::size_t cut;
        std::size_t resume;
        bool joined = false;
    };
    const std::size_t slices = SliceOfRow(intact.bytes, cut_picture, 1);
    const std::size_t third = SliceOfRow(intact.bytes, cut_picture, 3);
    ASSERT_LT(slices + 8, resume);
    ASSERT_LT(third, resume);
    const Case cases[] = {{"no gap", slices, slices},
                          {"before the slices", slices, resume},
                          {"inside the slices", slices + 8, resume},
                          {"up to a later slice", slices + 8, third, true},
                          {"inside a later slice", slices + 8, third - 4, true}};
    const test::ScratchFolder scratch;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        g_pieces = PiecesAround(c.cut, c.resume, intact.bytes.size());
        TDemuxOpenRequest request;
        request.file_name = scratch.Write("stream.m2v", intact.bytes).string();
        request.format_name = kLossyFormat.name;
        std::unique_ptr<TDemuxSource> source;
        ASSERT_EQ(TDemuxSource::Open(std::move(request), source), 0);
        std::vector<std::string> frames;
        TPacket packet;
        while (source->ReadPacket(packet) == 0)
            frames.emplace_back(reinterpret_cast<const char*>(packet->data),
                                std::size_t(packet->size));
        // Every picture before the gap as it was, the cut one as far as it was read (and on
        // after a gap inside it), and every picture after the gap whole: nothing read is
        // lost, nothing of another picture joined.
        std::vector<std::string> expected;
        for (int n = 0; n < kPictures; ++n) {
            const std::size_t start = intact.starts[std::size_t(n)];
            const std::size_t end =
                n + 1 < kPictures ? intact.starts[std::size_t(n) + 1] : intact.bytes.size();
            if (n != kCutPicture || c.cut == c.resume)
                expected.push_back(intact.bytes.substr(start, end - start));
            else
                expected.push_back(intact.bytes.substr(start, c.cut - start) +
                                   (c.joined ? intact.bytes.substr(c.resume, end - c.resume) : ""));
        }
        ASSERT_EQ(frames.size(), expected.size());
        for (std::size_t n = 0; n < frames.size(); ++n)
            EXPECT_EQ(frames[n], expected[n]) << "picture " << n;
    }
}

} // namespace parser_data_loss_test
} // namespace pelvor
