#include "dvd/authoring/titleset_conversion.h"

#include <map>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/subpicture_palette_option.h"
#include "dvd/authoring/titleset_menu_encoding.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "media/encoding/mm_encoder.h"
#include "media/input/ffmpeg_input_file.h"
#include "picture/settings/dvd_palette.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// What the job's input lines carry: the title set, the title domain it is muxed into (none
// for an FFmpeg output), the menu domain its menus go into (none for no menus) and where a
// menu failure is told, and the output streams made for it in the encode running now, by DVD
// stream code, with the title's span as its photos declare it.
struct TTitlesetJobRecord {
    Tinput_titleset* titleset = nullptr;
    TDVDMux4_titleset* domain = nullptr;
    TDVDMux4_titleset* menu_domain = nullptr;
    bool* menus_failed = nullptr;
    const TMMEncoder* encoder = nullptr;
    std::map<int, TMMStream_base*> outputs;
    TDeclaredSpan photo_span;
};

// Muxes an encode into a title domain. Its VOB files are opened when the encode opens its
// output, after the converter has claimed the first file's name, and closed at the end.
class TTitleDomainMuxer : public IEncoderMuxer {
public:
    explicit TTitleDomainMuxer(TDVDMux4_titleset& domain) : Fdomain(domain), Fmuxer(domain) {}

    bool open(AVFormatContext& context, std::span<const AVCodecContext* const> encoders) override {
        Fvobs.SetPath(Fdomain.path());
        Fvobs.BuildVobWriterCluster(Fdomain.number(), false);
        Foutput = Fvobs.GetRWStream(false);
        Foutput->SetSize(0);
        Fdomain.SetOutput(Foutput.get());
        return Fmuxer.open(context, encoders);
    }
    bool write_packet(const AVPacket& packet, const TCodedFrameInfo* frame) override {
        return Fmuxer.write_packet(packet, frame);
    }
    bool finish() override {
        const bool muxed = Fmuxer.finish();
        Fdomain.SetOutput(nullptr);
        Foutput.reset();
        return muxed;
    }

private:
    TDVDMux4_titleset& Fdomain;
    TDVDTitlesetMuxer Fmuxer;
    TFileCluster Fvobs;
    std::unique_ptr<TFileClusterRWStream> Foutput;
};

std::string ListText(const TOptionLines& lines) {
    std::string text;
    for (const std::string& line : lines)
        text += line + "\n";
    return text;
}

// The model's file that an opened input stands for.
const Tinput_file* ModelFile(const Tinput_titleset& titleset, const TFFmpegInputFile& file,
                             int play_index) {
    const Tinput_files& files = titleset.FileSet();
    for (int i = 0; i < static_cast<int>(files.Count()); ++i) {
        const Tinput_file* candidate = files.GetFiles(i);
        if (candidate->Active && candidate->Queue_Pos() == play_index &&
            candidate->file_name == file.filename())
            return candidate;
    }
    return nullptr;
}

// The model's stream that `stream` plays from `file`: the one of the same FFmpeg index.
Tinput_stream* ModelStream(const Tinput_file& model, const TMultimediaStream& stream,
                           const TFFmpegInputFile& file) {
    for (const TExtAvStream& entry : stream.entries()) {
        if (entry.owner != &file || !entry.St) continue;
        for (int i = 0; i < model.base_stream_count(); ++i)
            if (Tinput_stream* candidate = model.streams().Getsegment_stream(i);
                candidate->stream_index == entry.St->index)
                return candidate;
    }
    return nullptr;
}

// Subtitles drawn for a title domain are coded in its palette, which its chain's colour
// table holds: the default one, loaded once the domain has sub-pictures to show.
std::string TitleSubpicturePaletteOption(TDVDMux4_titleset& domain) {
    if (domain.palette().empty()) domain.palette().Load_default();
    return SubpicturePaletteOption(domain.palette());
}

// `domain`: the title domain the encode is muxed into, none for an FFmpeg output.
TMMStream_base& MakeOutput(TVideoConverter& converter, Tbase_output_stream& target,
                           const Tinput_stream& source, TDVDMux4_titleset* domain) {
    const auto type = static_cast<AVMediaType>(target.media_type());
    TOptionLines options = *converter.Context()->RawProfile(type);
    target.fill_options(options);
    if (domain && type == AVMEDIA_TYPE_SUBTITLE && !target.source_copy)
        options.push_back(TitleSubpicturePaletteOption(*domain));
    TMMEncoder& encoder = *converter.Encoder();
    TMMStream_base& output =
        encoder.add_stream(target.source_copy ? source.codec_id : target.codec_id);
    if (target.source_copy) {
        output.set_raw_copy(true);
        output.set_media_type(type);
    }
    // A title's sound runs from its first picture to its last, silent where a part has none.
    if (type == AVMEDIA_TYPE_AUDIO) output.set_sound_until_pictures_end(true);
    output.options() = std::move(options);
    output.set_stream_id(source.dest_stream_index & DvdStreamKind(target.media_type())->index_mask);
    if (!target.language().empty()) output.set_language(target.language());
    return output;
}

// A photo's one picture holds its position of the title, the last one up to the title's end,
// wherever it stands among the title's files: the encoder is told the title's length and the
// stretch each photo holds, so that it keeps the picture there and says no gap over it.
void DeclarePhotoHold(TTitlesetJobRecord& job, TMMEncoder& encoder, int play_index, double shown) {
    const Tinput_files& files = job.titleset->FileSet();
    std::int64_t start = 0;
    for (int pos = 0; pos < play_index; ++pos)
        start += files.Getduration_at_pos(pos);
    job.photo_span.length = job.titleset->duration();
    job.photo_span.holds.push_back({double(start) / 1'000'000, shown});
    encoder.set_declared_span(job.photo_span);
}

class TDvdConverterAuthoring : public IConverterAuthoring {
public:
    bool SelectStreams(TVideoConverter& converter, const TConverterInputLine& line,
                       TFFmpegInputFile& file, int play_index) override {
        auto& job = *static_cast<TTitlesetJobRecord*>(line.authoring.get());
        if (job.encoder != converter.Encoder()) {
            job.outputs.clear();
            job.photo_span = {};
            job.encoder = converter.Encoder();
            if (job.domain)
                converter.Encoder()->set_muxer(std::make_shared<TTitleDomainMuxer>(*job.domain));
        }
        const Tinput_file* model = ModelFile(*job.titleset, file, play_index);
        if (!model) return false;
        // A photo is shown for its file's duration, the next file starting after it.
        if (IsLonePicture(file)) {
            const double shown = double(model->duration_from_user()) / 1'000'000;
            file.set_shown_length(shown);
            DeclarePhotoHold(job, *converter.Encoder(), play_index, shown);
        }
        bool taken = false;
        for (const auto& stream : file.streams()->Streams()) {
            if (!stream->contains(&file)) continue;
            Tinput_stream* source = ModelStream(*model, *stream, file);
            Tbase_output_stream* target = source ? source->output_stream() : nullptr;
            if (!target || source->is_discarded() || !DvdStreamKind(target->media_type())) continue;
            TMMStream_base*& output = job.outputs[source->dest_stream_index];
            if (!output) output = &MakeOutput(converter, *target, *source, job.domain);
            TOptionLines input;
            source->fill_input_options(input);
            stream->set_options(input);
            taken = output->add_source(stream) || taken;
        }
        return taken;
    }

    // A title set muxed into a title domain gets its menus in the menu domain beside it.
    bool EncodeMenus(TVideoConverter& converter,
                     const std::vector<TConverterInputLine>& lines) override {
        for (const TConverterInputLine& line : lines) {
            const auto* job = static_cast<const TTitlesetJobRecord*>(line.authoring.get());
            if (!job || !job->domain || !job->menu_domain) continue;
            return EncodeTitlesetMenus(*job->titleset, *job->domain, *job->menu_domain,
                                       job->titleset->Chapters(), &converter, job->menus_failed);
        }
        return true;
    }
};

} // namespace

std::vector<TConverterInputLine> TitlesetInputLines(Tinput_titleset& titleset,
                                                    TDVDMux4_titleset* domain,
                                                    TDVDMux4_titleset* menu_domain,
                                                    bool* menus_failed) {
    auto record = std::make_shared<TTitlesetJobRecord>();
    record->titleset = &titleset;
    record->domain = domain;
    record->menu_domain = menu_domain;
    record->menus_failed = menus_failed;
    // The sections stay the title set's: the lines only point at them.
    std::shared_ptr<TZelSectionCollection> sections;
    if (titleset.Sections().Count() > 0)
        sections = std::shared_ptr<TZelSectionCollection>(record, &titleset.Sections());
    TOptionLines options;
    titleset.fill_input_options(options);
    std::vector<TConverterInputLine> lines;
    for (std::string& text : options) {
        const bool file = text.starts_with('#');
        lines.push_back({std::move(text), file ? sections : nullptr,
                         file ? std::shared_ptr<void>(record) : nullptr});
    }
    return lines;
}

bool FillTitlesetContext(Tinput_titleset& titleset, TZELEncoderContext& context) {
    TOptionLines video, audio, subtitle;
    if (!titleset.fill_video_options(video)) return false;
    titleset.fill_audio_options(audio);
    titleset.fill_subtitle_options(subtitle);
    context.SetDefaultFileExtension("vob");
    context.SetVideoProfile(ListText(video));
    context.SetAudioProfile(ListText(audio));
    context.SetSubtitleProfile(ListText(subtitle));
    return true;
}

void RegisterDvdConverterAuthoring() {
    RegisterConverterAuthoring(std::make_shared<TDvdConverterAuthoring>());
}

} // namespace pelvor
