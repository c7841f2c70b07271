/*
 * Copies the streams of a program stream into title set 1 of a DVD folder without encoding them
 * again. The input is opened as a cluster, AddCopies picks the streams to carry, and the encoder
 * drives them through a muxer that works on a title set writing to the VOB stream. That title set
 * comes from the IFO builder, so the information files are built only after the encode has
 * succeeded. When the encode or the information files fail, the VOBs are deleted again.
 */
#include "mux_command.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>

#include "dvd/mux/dvd_ifo_builder.h"
#include "dvd/mux/vob_encoder_muxer.h"
#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/stderr_log.h"
#include "media/encoding/cluster_encoder_source.h"
#include "media/encoding/mm_encoder.h"
#include "storage/file_cluster.h"
#include "storage/file_cluster_stream.h"

namespace pelvor {
namespace {

// The codecs a DVD carries as they are.
constexpr AVCodecID kDvdCodecs[] = {
    AV_CODEC_ID_MPEG1VIDEO, AV_CODEC_ID_MPEG2VIDEO, AV_CODEC_ID_MP1,
    AV_CODEC_ID_MP2,        AV_CODEC_ID_AC3,        AV_CODEC_ID_DTS,
    AV_CODEC_ID_PCM_DVD,    AV_CODEC_ID_PCM_S16BE,  AV_CODEC_ID_DVD_SUBTITLE};

// Every stream of the input a DVD carries, as a raw copy; audio and sub-picture streams
// numbered from 0, which makes their DVD slots. The others are left out, said on stderr.
bool AddCopies(TMMEncoder& encoder, const TFFmpegInputFileCluster& cluster) {
    int audio = 0;
    int subpicture = 0;
    for (const auto& source : cluster.streams()->Streams()) {
        const AVMediaType type = source->codec_type();
        const AVStream* st = source->av_stream();
        // A source without an AVStream counts as AV_CODEC_ID_NONE, which is not in the table, so
        // it is left out.
        const AVCodecID codec = st ? st->codecpar->codec_id : AV_CODEC_ID_NONE;
        if (std::find(std::begin(kDvdCodecs), std::end(kDvdCodecs), codec) ==
            std::end(kDvdCodecs)) {
            // Other kinds, such as data streams, are dropped without a message.
            if (type == AVMEDIA_TYPE_VIDEO || type == AVMEDIA_TYPE_AUDIO ||
                type == AVMEDIA_TYPE_SUBTITLE)
                std::fprintf(stderr, "a %s stream left out: not a DVD codec\n",
                             avcodec_get_name(codec));
            source->set_Discard(AVDISCARD_ALL);
            continue;
        }
        TMMStream_base& stream = encoder.add_stream(TCodecID::None);
        stream.set_raw_copy(true);
        stream.add_source(source);
        // The counters move only for streams that are kept, so the slots have no gaps: audio
        // streams AC-3, AAC and MP2 give AC-3 slot 0 and MP2 slot 1.
        if (type == AVMEDIA_TYPE_AUDIO) stream.set_stream_id(audio++);
        if (type == AVMEDIA_TYPE_SUBTITLE) stream.set_stream_id(subpicture++);
    }
    // False when no stream was kept, which stops RunMux before it opens the output VOBs.
    return encoder.Count() > 0;
}

} // namespace

int RunMux(int argc, char** argv) {
    // RunDvdTool takes 2 as a call for the usage text, so the failures further down return 1.
    if (argc != 4) return 2;
    const TStderrLog log;
    const std::filesystem::path out_dir = argv[3];
    auto cluster = std::make_shared<TFFmpegInputFileCluster>();
    cluster->Add_file(argv[2], 0);
    if (cluster->open() <= 0) {
        std::fprintf(stderr, "cannot open %s\n", argv[2]);
        return 1;
    }
    TMMEncoder encoder;
    encoder.set_file_name((out_dir / "VTS_01_1.VOB").string());
    encoder.set_output_format(av_guess_format("dvd", nullptr, nullptr));
    encoder.set_source(std::make_shared<TClusterEncoderSource>(cluster));
    if (!AddCopies(encoder, *cluster)) {
        std::fprintf(stderr, "%s holds nothing a DVD can carry\n", argv[2]);
        return 1;
    }
    TFileCluster vobs;
    vobs.SetPath(out_dir.string());
    vobs.BuildVobWriterCluster(1, false);
    auto output = vobs.GetRWStream(false);
    output->SetSize(0); // a title domain starts its VOB files afresh
    TDVDMux4_IfoBuilder folder;
    folder.SetIFO_Path(out_dir.string());
    TDVDMux4_titleset& titleset = *folder.provide_titleset(1, false);
    titleset.SetOutput(output.get());
    encoder.set_muxer(std::make_shared<TDVDTitlesetMuxer>(titleset));
    const EEncodeResult result = encoder.encode();
    // The title set was lent only the raw pointer; this function gives up the stream here, before
    // vobs may delete the files.
    output.reset();
    if (result != ENCRES_SUCCESS) {
        vobs.Delete();
        std::fprintf(stderr, "muxing %s failed (%d)\n", argv[2], int(result));
        return 1;
    }
    if (!folder.Build_DVD()) {
        vobs.Delete();
        std::fprintf(stderr, "the information files of %s cannot be written\n",
                     out_dir.string().c_str());
        return 1;
    }
    std::printf("%s: %u sectors, %d cells, %u NAV packs\n", titleset.vob_name().c_str(),
                titleset.next_lba(), titleset.cell_count(), titleset.header_sector_count);
    return 0;
}

} // namespace pelvor
