/*
 * Models the source files of a DVD title set: reads a demuxed file into a stored description and
 * answers questions about it. Assign_mm fills duration, aspect, frame rate and one stream object
 * per demuxed stream; the query methods then work from those stored values, not from the demuxer.
 * A file finds its title set through the collection that holds it, so queue numbers and picture
 * processors need a file that is in one. The collection's removal also tidies the chapters and
 * processors that belonged to the file.
 */
#include "dvd/authoring/input_file.h"

#include <cmath>
#include <numeric>

extern "C" {
#include <libavformat/avformat.h>
}

#include "dvd/authoring/input_titleset.h"
#include "foundation/format.h"
#include "media/input/ffmpeg_input_file.h"
#include "picture/settings/image_processing.h"

namespace pelvor {

namespace {

// "1.33 (4:3)": the value and its nearest fraction with terms up to 30.
std::string AspectText(double aspect) {
    int bestNum = 0, bestDen = 1;
    double bestError = INFINITY;
    for (int den = 1; den <= 30; ++den) {
        const int num = static_cast<int>(std::lround(aspect * den));
        if (num < 1 || num > 30) continue;
        const double error = std::fabs(aspect - static_cast<double>(num) / den);
        // The small margin makes a later fraction win only if it is really nearer, so equal values
        // keep the lowest terms: for 1.3333, 4:3 is found at denominator 3 and 8:6 at denominator
        // 6 does not replace it. If no numerator falls within 1 to 30, as for 0, the text ends in
        // (0:1).
        if (error < bestError - 1e-12) {
            bestError = error;
            bestNum = num;
            bestDen = den;
        }
    }
    return SafeFormat("%.2f (%d:%d)", aspect, bestNum, bestDen);
}

// The first picture's time on the file's timeline, which starts at the earliest picture shown
// or sample heard: both as the file's reading found them when it opened, after an edit list
// and whatever the container names as its start.
double FirstPictureOffset(const TFFmpegInputFile& file) {
    const AVFormatContext* context = file.AVcontext();
    for (unsigned i = 0; context && i < context->nb_streams; ++i) {
        const AVStream& st = *context->streams[i];
        // An attached picture is cover art carried as a video stream; its time says nothing about
        // when the film's picture begins.
        if (st.codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
            (st.disposition & AV_DISPOSITION_ATTACHED_PIC))
            continue;
        const double offset = file.stream_start(int(i)) - file.timeline_zero();
        // With the timeline's zero at 0.2 s and the first picture at 0.7 s the offset is 0.5. A
        // start that is unknown (not finite) or before zero counts as 0, because chapter starts
        // are computed by adding this value.
        return std::isfinite(offset) && offset > 0 ? offset : 0;
    }
    return 0;
}

// A picture no longer than this is a lone one, whatever rate its reader gives it.
constexpr double kLonePictureSeconds = 0.1;

} // namespace

bool IsLonePicture(const TFFmpegInputFile& file) {
    const AVFormatContext* context = file.AVcontext();
    const std::string_view reader = file.AVcontainer() ? file.AVcontainer().name() : "";
    if (!context || context->nb_streams != 1 ||
        context->streams[0]->codecpar->codec_type != AVMEDIA_TYPE_VIDEO)
        return false;
    const bool image_reader = reader == "image2" || reader.ends_with("_pipe");
    // Written as a negation so that a NaN duration also counts as a lone picture. An image
    // sequence from the same reader that lasts longer than the limit is treated as ordinary video.
    return image_reader && !(file.duration() > kLonePictureSeconds);
}

Tinput_file::Tinput_file()
    : FFile_Cluster(std::make_unique<TFileCluster>()),
      Fstreams(std::make_unique<Tinput_streams>(this)) {}

// The streams go before the members, as they may refer to the file.
Tinput_file::~Tinput_file() {
    Fstreams.reset();
}

// Replaces the description with that of the opened source. Timestamps and streams of an earlier
// source are reset first, so the object can be filled again.
void Tinput_file::Assign_mm(TFFmpegInputFile& Src) {
    file_name = Src.filename();
    const std::string_view container = Src.AVcontainer() ? Src.AVcontainer().name() : "";
    file_type = container.empty() ? "streamed" : std::string(container);
    FFile_Cluster->Assign(Src.cluster());
    start_time = 0;
    // Stored in whole microseconds. A lone picture gets the fixed still length in place of the one
    // frame its reader reports.
    duration_from_file =
        std::llround((IsLonePicture(Src) ? kStillPictureSeconds : Src.duration()) * 1'000'000.0);
    first_picture_offset = FirstPictureOffset(Src);
    start_Dts = kNoTime;
    start_Pts = kNoTime;
    Sync_Ok = true;
    real_frame_rate = 0;
    real_frame_rate_base = 1;
    Fstreams->Clear();
    const AVFormatContext* context = Src.AVcontext();
    if (!context) return;
    for (unsigned i = 0; i < context->nb_streams; ++i) {
        const AVStream& stream = *context->streams[i];
        const AVCodecParameters& par = *stream.codecpar;
        if (par.codec_type == AVMEDIA_TYPE_VIDEO && par.width > 0 && par.height > 0 &&
            par.format != AV_PIX_FMT_NONE) {
            aspect_ratio = av_q2d(par.sample_aspect_ratio);
            frame_rate = StreamFramesPerSecond(stream);
        }
        // Streams are added in the container's order and none is skipped, so a position in this
        // collection equals the demuxer's stream index.
        Fstreams->Add().Assign_avstream(stream);
    }
}

void Tinput_file::Assign(const Tinput_file& source) {
    TBase_av_file::Assign(source);
    FFile_Cluster->Assign(*source.FFile_Cluster);
    start_time = source.start_time;
    first_picture_offset = source.first_picture_offset;
    aspect_ratio = source.aspect_ratio;
    frame_rate = source.frame_rate;
    start_Dts = source.start_Dts;
    start_Pts = source.start_Pts;
    Sync_Ok = source.Sync_Ok;
    real_frame_rate = source.real_frame_rate;
    real_frame_rate_base = source.real_frame_rate_base;
    Fstreams->Assign(*source.Fstreams);
}

TBase_stream* Tinput_file::Getbase_stream(int index) const {
    return Fstreams->Stream(index);
}

int Tinput_file::base_stream_count() const {
    return static_cast<int>(Fstreams->Count());
}

// Length as a fraction of a day: 12 hours gives 0.5.
double Tinput_file::dtDuration() const {
    return static_cast<double>(KnownDuration(duration_from_user())) / kMicrosecondsPerDay;
}

// In milliseconds: 25 frames per second gives 40. An unknown rate gives 0 instead of a division by
// zero.
double Tinput_file::one_frame_duration() const {
    return frame_rate > 0 ? 1'000'000.0 / frame_rate / 1000.0 : 0;
}

// Null for a file outside a collection, or in one whose owner is not a title set; callers have to
// test for it.
Tinput_titleset* Tinput_file::Owner_segment() const {
    const TBase_av_files* files = Files();
    return files ? dynamic_cast<Tinput_titleset*>(files->Owner()) : nullptr;
}

// One more than the highest ID among the files sharing this file's queue position, its own
// included: with 0, 1 and 2 there, the answer is 3. Files at other positions do not count.
int Tinput_file::Next_Queue_ID() const {
    const Tinput_titleset* titleset = Owner_segment();
    if (!titleset) return 0;
    const Tinput_files& files = titleset->FileSet();
    int highest = Queue_ID;
    for (int i = 0; i < static_cast<int>(files.Count()); ++i)
        if (files.GetFiles(i)->Queue_Pos() == Queue_Pos())
            highest = std::max(highest, files.GetFiles(i)->Queue_ID);
    return highest + 1;
}

int Tinput_file::video_stream_count() const {
    int count = 0;
    for (int i = 0; i < base_stream_count(); ++i)
        count += Fstreams->Getsegment_stream(i)->stream_type == kMediaVideo ? 1 : 0;
    return count;
}

// Counts video streams only: the index drops just when a video stream is met, so in audio, video,
// audio, video index 1 gives the fourth stream. Null when there are too few.
Tinput_stream* Tinput_file::Getvideo_stream(int index) const {
    for (int i = 0; i < base_stream_count(); ++i)
        if (Tinput_stream* s = Fstreams->Getsegment_stream(i);
            s->stream_type == kMediaVideo && index-- == 0)
            return s;
    return nullptr;
}

bool Tinput_file::has_interlaced_video() const {
    for (int i = 0; i < video_stream_count(); ++i)
        if (Getvideo_stream(i)->Interlaced) return true;
    return false;
}

// One stream still in use is enough to keep the file; a file with no streams at all counts as
// unused.
bool Tinput_file::Unused() const {
    for (int i = 0; i < base_stream_count(); ++i)
        if (!Getbase_stream(i)->is_discarded()) return false;
    return true;
}

// Processors are kept by the title set under a stream's uid, so each stream's uid is tried in turn
// and the first match is returned.
TImageProcessing* Tinput_file::video_processor() const {
    const Tinput_titleset* titleset = Owner_segment();
    if (!titleset) return nullptr;
    for (int i = 0; i < base_stream_count(); ++i)
        if (TImageProcessing* found =
                titleset->img_processings().Find(Getbase_stream(i)->stream_uid))
            return found;
    return nullptr;
}

TFileAtom* Tinput_file::find_bad_file() const {
    for (std::int32_t i = 0; i < FFile_Cluster->Count(); ++i)
        if (!FFile_Cluster->Files(i).Check_file()) return &FFile_Cluster->Files(i);
    return nullptr;
}

std::string Tinput_file::getstream_info_value(int kind) const {
    if (kind == 1) return SafeFormat("%.2f", frame_rate);
    if (kind == 3) return AspectText(aspect_ratio);
    // Kinds from 100 to 149 carry a stream index: 102 asks for the start of stream 2.
    if (kind >= 100 && kind < 150) {
        const Tinput_stream* s = Fstreams->Getsegment_stream(kind - 100);
        if (!s) return {};
        // A stream without a start time (FFmpeg's no-time value) starts at 0.
        const std::int64_t start = s->Pts_Offset == kNoTime ? 0 : s->Pts_Offset;
        // Microseconds to whole milliseconds, the user's delay included: a start of 500000 with a
        // delay of 40000 shows 540.
        return std::to_string((start + s->delay) / 1000);
    }
    return TBase_av_file::getstream_info_value(kind);
}

bool Tinput_file::Accept_next(const TFFmpegInputFile&) const {
    return true;
}

const PropertyTable& Tinput_file::Table() {
    using F = Tinput_file;
    static const PropertyTable table(
        "Tinput_file",
        {Prop("start_time", &F::start_time), Prop("start_Pts", &F::start_Pts),
         Prop("start_Dts", &F::start_Dts), Prop("Sync_Ok", &F::Sync_Ok),
         Prop("aspect_ratio", &F::aspect_ratio), Prop("frame_rate", &F::frame_rate),
         Prop("streams", &F::Fstreams), Prop("Active", &F::Active)},
        &TBase_av_file::Table());
    return table;
}

// ---------------------------------------------------------------------------------------

Tinput_files::Tinput_files(TPersistent* owner, TTitleset_output* output)
    : TBase_av_files(
          owner, "Tinput_file", [] { return std::make_unique<Tinput_file>(); }, output) {}

void Tinput_files::SetFiles(int index, const Tinput_file& value) {
    if (Tinput_file* file = GetFiles(index)) file->Assign(value);
}

// Compares names exactly, case included; of several files with the same name the first is
// returned.
Tinput_file* Tinput_files::Find_File(const std::string& name) const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (GetFiles(i)->file_name == name) return GetFiles(i);
    return nullptr;
}

TFileAtom* Tinput_files::Find_bad_file() const {
    for (int i = 0; i < static_cast<int>(Count()); ++i)
        if (TFileAtom* bad = GetFiles(i)->find_bad_file()) return bad;
    return nullptr;
}

void Tinput_files::Remove_file(int index) {
    const Tinput_file* file = GetFiles(index);
    if (!file) return;
    // Chapters cover a queue position, not a single file, so they go only with the last file
    // there. Time and length are read before the deletion, while the file still has its place.
    if (processors && Getav_file_count_at_pos(file->Queue_Pos()) == 1) {
        if (auto* titleset = dynamic_cast<Tinput_titleset*>(Owner()))
            titleset->Chapters().Remove_chapters(
                static_cast<double>(file->pos_start_time()) / 1'000'000.0,
                static_cast<double>(KnownDuration(file->duration_from_user())) / 1'000'000.0);
        // The picture processors stay as long as the title set has another file.
        if (Count() == 1)
            for (int i = 0; i < file->video_stream_count(); ++i)
                processors->remove_processor(file->Getvideo_stream(i)->stream_uid);
    }
    Delete(static_cast<std::size_t>(index));
}

// Runs backwards so that a removal does not shift the files still to be checked. Of two unused
// files at one position, the first removed leaves the chapters and the second takes them along.
int Tinput_files::Remove_Unused() {
    int removed = 0;
    for (int i = static_cast<int>(Count()) - 1; i >= 0; --i)
        if (GetFiles(i)->Unused()) {
            Remove_file(i);
            ++removed;
        }
    return removed;
}

// The source must be another collection, as this one is emptied before the copying starts.
void Tinput_files::Assign(const Tinput_files& source) {
    Clear();
    for (int i = 0; i < static_cast<int>(source.Count()); ++i)
        Add().Assign(*source.GetFiles(i));
}

} // namespace pelvor
