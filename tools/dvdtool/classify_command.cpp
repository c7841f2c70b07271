// pelvor-dvdtool classify PATH: opens a VIDEO_TS folder (the folder, the disc folder holding
// it or a path of one of its files) or an .iso image, runs the DVD title analysis and prints the
// disc's name, the result text, then the main features and the bonuses, one wrapper a line,
// indented two blanks a level:
//   name NAME
//   result TEXT
//   main features
//     kinds "TEXT" set S chain C angle A seconds X audio 0x80 0x89
//     kinds "TEXT" dummy
//   bonuses
//     ...
//   lost set S
// A wrapper's children follow it: its angles, versions, then parts. A lost set is a title set
// that neither its IFO nor its backup gives (also logged on standard error): the main feature
// may be among its titles. A disc error, or a disc without a main feature (result "Error", the
// disc's name kept), answers 1.
#include "classify_command.h"

#include <cstdio>
#include <string>

#include "bluray/database/kind_texts.h"
#include "dvd/analysis/dvd_discriminator.h"
#include "dvd/analysis/title_timeline.h"
#include "dvd_path_argument.h"
#include "foundation/stderr_log.h"
#include "lost_title_sets.h"

namespace pelvor {
namespace {

void PrintClassifiedTree(const TDscrDvdList& list) {
    for (std::size_t i = 0; i < list.Count(); ++i) {
        const TDscrDvdPlaylistWrapper& w = list.GetEntry(i);
        const std::string indent(2 * (w.FLevel + 1u), ' ');
        if (const TVscDvdVtst* title = w.isDummy() ? nullptr : w.Playlist()) {
            std::printf("%skinds \"%s\" set %d chain %d angle %d seconds %.3f audio",
                        indent.c_str(), w.FKindSetToText.c_str(), title->BigIndex,
                        title->LittleIndex, title->Angle, title->DurationInSeconds());
            for (std::size_t a = 0; a < title->AudioStreams.Count(); ++a)
                std::printf(" 0x%x", title->AudioStreams.Items(a).PID);
            std::printf("\n");
        } else {
            std::printf("%skinds \"%s\" dummy\n", indent.c_str(), w.FKindSetToText.c_str());
        }
        for (const TDscrDvdList* child : w.ChildLists())
            PrintClassifiedTree(*child);
    }
}

} // namespace

int RunClassify(int argc, char** argv) {
    if (argc < 3) return 2;
    const TStderrLog log;
    TV2DvdDiscriminator analysis(DvdSourceOfArgument(argv[2]), nullptr, false, false);
    if (analysis.FErrorCode != 0) {
        std::fprintf(stderr, "no DVD-Video title set could be read from %s\n", argv[2]);
        return 1;
    }
    SayTimelineNotes(*analysis.Controller());
    if (!analysis.Distribute(false, false, false)) {
        std::fprintf(stderr, "%s cannot be read: disc error\n", argv[2]);
        return 1;
    }
    std::printf("name %s\nresult %s\nmain features\n", analysis.name().c_str(),
                DiscriminatorResultToString(analysis.ResultType()).c_str());
    PrintClassifiedTree(analysis.MainFeatures());
    std::printf("bonuses\n");
    PrintClassifiedTree(analysis.Bonuses());
    PrintLostTitleSets(*analysis.Controller());
    // As `list`: a disc without a main feature gives nothing to convert (the log says why).
    return analysis.ResultType().Contains(EV2DiscriminatorTypeResult::v2dtrError) ? 1 : 0;
}

} // namespace pelvor
