// pelvor-dvdtool titles PATH: loads a VIDEO_TS folder (the folder, the disc folder holding it
// or a path of one of its files) or an .iso image into the source-DVD model and prints, one
// fact a line:
//   title T set S chain C fps F frames N declared D number K entry 0|1 sectors X
//   video coding C standard S aspect A width W height H
//   audio T pid 0xP physical N coding C language L channels N rate R quantization Q
//   subpicture T pid 0xP language L
//   cell T N vob V id I sectors X frames F still S type 0xTT
//   chapter T N cell C mark M
//   lost set S
// Times are frames at the title's rate; "frames" counts still times, "declared" is the
// chain's own playback time. A lost set is a title set that neither its IFO nor its backup
// gives; its titles are missing from the list. Errors and warnings of the load (a backup
// read, a set lost) go to standard error, and so do the model's trace lines.
#include <cstdio>
#include <string>

#include "titles_command.h"

#include "dvd/ifo/source_dvd_controller.h"
#include "dvd_path_argument.h"
#include "foundation/stderr_log.h"
#include "lost_title_sets.h"

namespace pelvor {
namespace {

// A language code as one word: "-" when the disc gives none.
std::string LanguageWord(const std::string& language) {
    return language.empty() || language == " " ? "-" : language;
}

void PrintTitle(const TVscDvdVtst& title, int t) {
    std::printf("title %d set %d chain %d fps %d frames %lld declared %lld number %d entry %d "
                "sectors %lld\n",
                t, title.BigIndex, title.LittleIndex, title.Fps,
                static_cast<long long>(title.Duration()),
                static_cast<long long>(title.ExpectedDuration), title.TitleNumber(),
                title.EntryPgc() ? 1 : 0, static_cast<long long>(title.Size()));
    const TVscDvdVideoStream& video = title.VideoStream;
    std::printf("video coding %d standard %d aspect %d width %d height %d\n", video.CodingMode,
                video.Standard, video.AspectRatio, video.Width, video.Height);
    for (std::size_t i = 0; i < title.AudioStreams.Count(); ++i) {
        const TVscDvdAudioStream& audio = title.AudioStreams.Items(i);
        std::printf("audio %d pid 0x%x physical %d coding %d language %s channels %d rate %d "
                    "quantization %d\n",
                    t, audio.PID, (audio.AudioStreamControl >> 8) & 7, audio.CodingMode,
                    LanguageWord(audio.Language).c_str(), audio.ChannelCount, audio.SampleRate,
                    audio.Quantization);
    }
    for (std::size_t i = 0; i < title.PGStreams.Count(); ++i) {
        const TVscDvdPgStream& picture = title.PGStreams.Items(i);
        std::printf("subpicture %d pid 0x%x language %s\n", t, picture.PID,
                    LanguageWord(picture.Language).c_str());
    }
    for (std::size_t i = 0; i < title.Cells.Count(); ++i) {
        const TVscDvdCell& cell = title.Cells.Items(i);
        std::printf("cell %d %d vob %d id %d sectors %lld frames %u still %d type 0x%02x\n", t,
                    cell.CellNumber, cell.VobId, cell.CellId, static_cast<long long>(cell.Size()),
                    cell.PlayBackTime, cell.StillTime, cell.CellType);
    }
    for (std::size_t i = 0; i < title.ChaptersOverview.Count(); ++i) {
        const TVscDvdChapter& chapter = title.ChaptersOverview.Items(i);
        std::printf("chapter %d %d cell %d mark %lld\n", t, chapter.ProgramNumber,
                    chapter.CellNumber, static_cast<long long>(chapter.MarkTime()));
    }
}

} // namespace

int RunTitles(int argc, char** argv) {
    if (argc < 3) return 2;
    const TStderrLog log;
    const TDvdVsController source(DvdSourceOfArgument(argv[2]), nullptr);
    if (source.ErrorStatus() != 0) {
        std::fprintf(stderr, "no DVD-Video title set could be read from %s\n", argv[2]);
        return 1;
    }
    for (std::size_t i = 0; i < source.Playlists.Count(); ++i)
        PrintTitle(source.Playlists.Items(i), static_cast<int>(i) + 1);
    PrintLostTitleSets(source);
    return 0;
}

} // namespace pelvor
