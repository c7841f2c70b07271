// Writes one output media file through FFmpeg. The encoder owns its output streams, picks
// the muxer by the output's extension, prepares chapters and duration, opens the encoders,
// then pulls decoded data from its source and lets every stream copy or encode what belongs
// to it, until the source ends, every stream is complete, the requested duration is reached
// or the user cancels. Packets are ordered by time in an interleaver (spilling to
// "<output>.muxcache") and written with av_write_frame.
//
// The output is written under a temporary name beside the target and renamed into place
// only when the encode succeeds; a failed or cancelled encode leaves neither it nor the
// spill file.
//
// encode runs on the caller's thread; Pause, Resume and user_cancel may be called from any
// other thread.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <atomic>
#include <condition_variable>
#include <functional>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "media/encoding/cover_picture.h"
#include "media/encoding/encoder_chapters.h"
#include "media/encoding/encoder_muxer.h"
#include "media/encoding/encoder_source.h"
#include "media/encoding/encoder_stream_owner.h"
#include "media/encoding/mm_stream_base.h"
#include "media/encoding/packet_interleaver.h"
#include "media/encoding/write_error_stream.h"

namespace pelvor::platform {
class AtomicOutput;
}

namespace pelvor {

enum EEncodeResult {
    ENCRES_SUCCESS = 0,
    ENCRES_USERCANCEL = 1,
    ENCRES_INITFAILURE = 2,
    ENCRES_ENCODINGFAILURE = 3,
    ENCRES_OUTOFSPACE = 4,
    ENCRES_OUTOFMEM = 5,
    ENCRES_BUSY = 6,
};

class TMMEncoder : public IEncoderStreamOwner {
public:
    TMMEncoder();
    ~TMMEncoder() override;
    TMMEncoder(const TMMEncoder&) = delete;
    TMMEncoder& operator=(const TMMEncoder&) = delete;

    // Output streams, owned by the encoder.
    TMMStream_base& add_stream(TCodecID codec_id);
    int Count() const { return int(FStreams.size()); }
    TMMStream_base& Streams(int index) const { return *FStreams.at(std::size_t(index)); }
    // The n-th (from 0) stream of that media type, or null; how many there are.
    TMMStream_base* stream_by_type(AVMediaType media_type, int n) const;
    int count_by_type(AVMediaType media_type) const;

    // What to write and from what.
    const std::string& file_name() const { return Ffile_name; }
    void set_file_name(const std::string& name) { Ffile_name = name; }
    // "name=value" options for the muxer, given when the header is written (then cleared).
    TOptionLines& Options() { return FOptions; }
    void set_chapters(std::shared_ptr<IEncoderChapters> chapters) {
        Fchapters = std::move(chapters);
    }
    // The source's cover picture, copied into the output (once set, it stays).
    bool has_cover() const { return bool(Fcover); }
    void set_cover(std::unique_ptr<TCoverPicture> cover) { Fcover = std::move(cover); }
    // Requested output duration in seconds; 0 for the whole source. During an encode it
    // reads the expected output duration (the request, at most the source's duration as
    // the source knows it so far), which progress is measured against. Reading stops at
    // the request; the streams emit nothing past the source's duration once that is exact,
    // never at an estimate.
    double duration() const { return Fduration; }
    void set_duration(double seconds) { Fduration = Frequested_duration = Fend_time = seconds; }
    double end_time() const override { return Fend_time; }
    std::shared_ptr<IEncoderSource> source() const { return Fsource; }
    void set_source(std::shared_ptr<IEncoderSource> source) { Fsource = std::move(source); }
    // The muxer: chosen by extension unless set before; a set format stays once an output
    // context exists.
    const AVOutputFormat* output_format() const { return Foutput_format; }
    void set_output_format(const AVOutputFormat* format);
    // A muxer of our own takes the packets: the output context is allocated as for the
    // format, but no file is opened and no header written. A muxer failure fails the encode.
    void set_muxer(std::shared_ptr<IEncoderMuxer> muxer) { Fmuxer = std::move(muxer); }
    // What a source of several files declares as a whole, on its timeline (an authored
    // title's photos hold their pictures): taken over any one file's own declaration.
    void set_declared_span(TDeclaredSpan span) { Fset_span = std::move(span); }

    // State of an encode.
    AVFormatContext* output_context() const override { return Foutput_context; }
    double Last_Ts() const { return FLast_Ts; }
    bool Completed() const { return FCompleted; }
    bool encoding() const { return Fencoding.load(); }
    bool user_cancelled() const { return Fuser_cancelled.load(); }
    int last_error() const { return Flast_error; }
    std::shared_ptr<TMultimediaStream> MainInputVideoStream() override;
    bool cancelled() const override { return Fuser_cancelled.load(); }
    // How much of its source a set-up reading it for its pictures' times has read, 0 to 1;
    // NaN while no set-up reads.
    double source_read_share() const { return Fsource_read_share; }

    // Raised on the encoding thread when an encode starts, and once when it ends, with
    // its result.
    std::function<void(TMMEncoder&)> OnEncodingStart;
    std::function<void(TMMEncoder&, EEncodeResult)> OnEncodingEnd;

    // The steps of encode.
    bool init_output_context();
    bool init_output_stream();
    bool open_encoders();
    void close_encoders();

    // Runs the whole encode; ENCRES_BUSY at once while another runs.
    EEncodeResult encode();
    // True (and paused) when encoding and not paused; Resume the other way round.
    bool Pause();
    bool Resume();
    void user_cancel();

private:
    bool write_packet(TMMStream_base& stream, const AVPacket& pkt,
                      const TCodedFrameInfo* coded_frame) override;
    double lock_stream(int stream_index, double ts) override;
    double timeline_origin(double offered) override;
    std::optional<double> declared_end() const override;
    std::vector<double> declared_seams() const override {
        return Fdeclared ? Fdeclared->seams : std::vector<double>{};
    }
    std::optional<double> stated_picture_end() const override { return Fstated_picture_end; }
    double declared_held(double from, double to) const override;
    void source_read(std::int64_t read, std::int64_t size) override;

    EEncodeResult RunEncode();
    void MeasureSourceLeads();
    void TakeDeclaredSpan();
    EEncodeResult DecodeLoop();
    void ProcessData(const std::shared_ptr<TMultimediaStream>& producer);
    void UpdateExpectedDuration();
    const TMMStream_base* StreamLeftEmpty() const;
    bool NothingReceived() const;
    void SayStreamsLeftWithout() const;
    EEncodeResult FinishOutput();
    bool WriteReleased(bool flush);
    // Whether a packet of any stream could not reach the output.
    bool OutputLost() const;
    EEncodeResult OutputFailure() const;
    void AddChapters();
    // The cover's stream before the header; its picture after it, ahead of every packet.
    bool AddCoverStream();
    bool WriteCover();
    bool OpenOutput();
    bool WriteOutputPacket(const TPacket& pkt);
    void ReleaseOutput();
    // Waits while paused; answers at once on cancel.
    void WaitWhilePaused();

    std::vector<std::unique_ptr<TMMStream_base>> FStreams;
    std::shared_ptr<IEncoderChapters> Fchapters;
    std::unique_ptr<TCoverPicture> Fcover;
    // Read by progress queries from other threads while the encode runs.
    std::atomic<double> Fduration = 0;
    std::atomic<double> Frequested_duration = 0;
    // The requested duration, cut to the source's when the source ends there by its making;
    // 0 for no end.
    std::atomic<double> Fend_time = 0;
    std::atomic<double> FLast_Ts = 0;
    std::atomic<double> Fsource_read_share = std::numeric_limits<double>::quiet_NaN();
    // Where the output starts on the source's timeline; NaN until a stream offered it.
    double Ftimeline_origin = std::numeric_limits<double>::quiet_NaN();
    // What the source declares its own, on its timeline; empty when it declares nothing.
    std::optional<TDeclaredSpan> Fdeclared;
    std::optional<TDeclaredSpan> Fset_span;
    // Where the one source file's container states that its pictures end; empty otherwise.
    std::optional<double> Fstated_picture_end;
    TOptionLines FOptions;
    std::string Ffile_name;
    std::shared_ptr<IEncoderSource> Fsource;
    bool Fsource_opened = false;
    const AVOutputFormat* Foutput_format = nullptr;
    std::shared_ptr<IEncoderMuxer> Fmuxer;
    AVFormatContext* Foutput_context = nullptr;
    std::unique_ptr<platform::AtomicOutput> Foutput_file;
    TWriteErrorStream* Foutput_stream = nullptr; // owned by the output context's I/O
    std::unique_ptr<TStream> Fmux_cache;
    std::unique_ptr<Tavpacket_interleaver> Fpacket_cache;
    bool Fpacket_lost = false;
    std::atomic<bool> Fencoding{false};
    std::atomic<bool> Fuser_cancelled{false};
    std::atomic<bool> FPaused{false};
    std::mutex FPauseLock;
    std::condition_variable FPauseChanged;
    int Flast_error = 0;
    bool FCompleted = false;
    std::shared_ptr<TMultimediaStream> FMainInputVideoStream;
};

} // namespace pelvor
