// pelvor-dvdtool: what the system's DVD models read and hold, one sub-command each.
//
//   pelvor-dvdtool nav VOB [COUNT]            the NAV packs, one a line (at most COUNT)
//   pelvor-dvdtool scan VOB SECTOR [MAXNAV [SECTORS]]
//                                             stream ids and NAV packs from SECTOR on
//   pelvor-dvdtool menu sample [--ntsc] [--save FOLDER]
//                                             the sample menu template's pages and buttons
//   pelvor-dvdtool menu commands FOLDER       its button commands and chains, written into
//                                             FOLDER's first title chain
//   pelvor-dvdtool menu render TEMPLATE OUTDIR [--time T] [--nav] [--highlight]
//                                             each page's button sub-pictures and highlight
//                                             preview as bitmap files, its button rectangles
//   pelvor-dvdtool menu build TEMPLATE [--chapters N] [--audio LABEL,...]
//                  [--subtitles LABEL,...] [--encode OUTDIR]
//                                             the menu pages of a title set, each page
//                                             encoded into OUTDIR
//   pelvor-dvdtool titles PATH                the titles of a VIDEO_TS folder or an image
//   pelvor-dvdtool group PATH                 those titles grouped into angles, versions
//                                             and parts, and the ones set aside
//   pelvor-dvdtool mux IN.mpg OUT_DIR         IN's streams copied into OUT_DIR/VTS_01_1.VOB
//                                             with the IFO files of a disc playing it
//   pelvor-dvdtool empty-vob pal|ntsc FILE    the ready-made menu VOB: one black picture
//   pelvor-dvdtool classify PATH              the disc's name, main features and bonuses
//   pelvor-dvdtool plan [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] TITLE...
//                                             the DVD title sets authored from media files
//                                             (and their encode to fill N megabytes)
//   pelvor-dvdtool encode [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] OUT.vob TITLE
//                                             that title set encoded into OUT.vob
//   pelvor-dvdtool author [--ntsc] [--wide] [--audio FORMAT] [--target-mb N]
//                  [--chapters T,T,...|--chapters-every S] [--auto-play] [--loop]
//                  [--menu TEMPLATE] OUT_DIR TITLE...
//                                             a playable OUT_DIR/VIDEO_TS of those titles
//                                             (with the template's menus)
//   pelvor-dvdtool template FILE              a menu template file's names, styles, pages
//                                             and buttons
//   pelvor-dvdtool template copy FILE DEST    the template and its files copied into DEST
//   pelvor-dvdtool list [--list] PATH...      the prototype names of disc titles (or the
//                                             plain files) the paths give
//   pelvor-dvdtool open PROTOTYPE             what a prototype name opens as
#include <array>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "author_command.h"
#include "classify_command.h"
#include "dvd/adapter/file_prototype_manager.h"
#include "dvd/mux/nav_pack.h"
#include "dvd/mux/vobu_stream_scan.h"
#include "dvdtool_entry.h"
#include "empty_vob_command.h"
#include "encode_command.h"
#include "foundation/byte_order.h"
#include "group_command.h"
#include "media/still_picture_loader.h"
#include "menu_build_command.h"
#include "menu_commands_command.h"
#include "menu_render_command.h"
#include "menu_sample_command.h"
#include "mux_command.h"
#include "nav_pack_line.h"
#include "plan_command.h"
#include "prototype_commands.h"
#include "storage/zel_file_stream.h"
#include "template_command.h"
#include "titles_command.h"
#include "tools/common/kept_registrations.h"
#include "tools/common/tool_usage.h"

namespace {

using namespace pelvor;

constexpr std::int64_t kToolSectorSize = 2048;

std::unique_ptr<TZelFileStream> OpenVob(const char* path) {
    auto stream = TZelFileStream::Create_to_read(path);
    if (!stream->Opened()) {
        std::fprintf(stderr, "cannot open %s\n", path);
        return nullptr;
    }
    return stream;
}

// A NAV pack: a pack header, the system header, then private stream 2 with sub-stream 0.
bool IsNavPackSector(const std::array<std::uint8_t, kToolSectorSize>& sector) {
    return LoadBE32(&sector[0]) == 0x000001BA && LoadBE32(&sector[38]) == 0x000001BF &&
           sector[44] == 0;
}

int RunNav(int argc, char** argv) {
    if (argc < 3) return 2;
    auto stream = OpenVob(argv[2]);
    if (!stream) return 1;
    const long limit = argc > 3 ? std::atol(argv[3]) : -1;
    std::array<std::uint8_t, kToolSectorSize> sector;
    TMPEG2_Nav_Pack pack;
    long printed = 0;
    for (std::int64_t at = 0; limit < 0 || printed < limit; ++at) {
        stream->SetPosition(at * kToolSectorSize);
        if (stream->Read(sector.data(), kToolSectorSize) != kToolSectorSize) break;
        if (!IsNavPackSector(sector)) continue;
        stream->SetPosition(at * kToolSectorSize + 42);
        if (pack.LoadFromStream(*stream) <= 2) {
            std::fprintf(stderr, "sector %lld: NAV pack cut short\n", static_cast<long long>(at));
            return 1;
        }
        std::printf(
            "%s\n",
            FormatNavPackLine(NavPackLineFields(static_cast<std::uint32_t>(at), pack)).c_str());
        ++printed;
    }
    return 0;
}

int RunScan(int argc, char** argv) {
    if (argc < 4) return 2;
    auto stream = OpenVob(argv[2]);
    if (!stream) return 1;
    const std::int64_t start = std::atoll(argv[3]) * kToolSectorSize;
    if (start < 0 || start >= stream->GetSize()) {
        std::fprintf(stderr, "sector %s lies outside %s\n", argv[3], argv[2]);
        return 1;
    }
    stream->SetPosition(start);
    const int maxNav = argc > 4 ? std::atoi(argv[4]) : 1;
    const std::int64_t sectors = argc > 5 ? std::atoll(argv[5]) : INT64_MAX / kToolSectorSize;
    TVobuStreamIds ids;
    const int navPacks = ScanVobuStreams(*stream, ids, maxNav, sectors);
    std::printf("nav %d ids", navPacks);
    for (const std::uint16_t id : ids)
        std::printf(" 0x%x", id);
    std::printf(" end %lld\n", static_cast<long long>(stream->Position()));
    if (navPacks < 0)
        std::fprintf(stderr, "%s cannot be read from sector %s on\n", argv[2], argv[3]);
    return navPacks < 0 ? 1 : 0;
}

struct DvdToolCommand {
    const char* name;
    int (*run)(int argc, char** argv);
    // Menu pages, template thumbnails and picture inputs of a plan load picture files; the
    // loaders bind their libraries when registered, which the disc-reading commands need
    // not wait for.
    bool loadsPictures = false;
};

// One command a line, so that a new command is one new line.
// clang-format off
constexpr DvdToolCommand kDvdToolCommands[] = {
    {"nav", RunNav},
    {"scan", RunScan},
    {"menu", RunMenuSample},
    {"menu", RunMenuCommands},
    {"menu", RunMenuRender, true},
    {"menu", RunMenuBuild, true},
    {"titles", RunTitles},
    {"mux", RunMux},
    {"empty-vob", RunEmptyVob},
    {"group", RunGroup},
    {"classify", RunClassify},
    {"plan", RunPlan, true},
    {"encode", RunEncode, true},
    {"author", RunAuthor, true},
    {"template", RunTemplate, true},
    {"list", RunListPrototypes},
    {"open", RunOpenPrototype},
};
// clang-format on

constexpr const char* kUsage =
    "usage: pelvor-dvdtool nav VOB [COUNT]\n"
    "       pelvor-dvdtool scan VOB SECTOR [MAXNAV [SECTORS]]\n"
    "       pelvor-dvdtool menu sample [--ntsc] [--save FOLDER]\n"
    "       pelvor-dvdtool menu commands FOLDER\n"
    "       pelvor-dvdtool menu render TEMPLATE OUTDIR [--time T] [--nav] [--highlight]\n"
    "       pelvor-dvdtool menu build TEMPLATE [--chapters N] [--audio LABEL,...]\n"
    "                      [--subtitles LABEL,...] [--encode OUTDIR]\n"
    "       pelvor-dvdtool titles PATH\n"
    "       pelvor-dvdtool mux IN.mpg OUT_DIR\n"
    "       pelvor-dvdtool empty-vob pal|ntsc FILE\n"
    "       pelvor-dvdtool group PATH\n"
    "       pelvor-dvdtool classify PATH\n"
    "       pelvor-dvdtool plan [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] TITLE...\n"
    "       pelvor-dvdtool encode [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] OUT.vob "
    "TITLE\n"
    "       pelvor-dvdtool author [--ntsc] [--wide] [--audio FORMAT] [--target-mb N]\n"
    "                      [--chapters T,T,...|--chapters-every S] [--auto-play] [--loop]\n"
    "                      [--menu TEMPLATE] OUT_DIR TITLE...\n"
    "                      exits 0 authored, 1 not authored, 3 authored with the ready-made\n"
    "                      menu in place of menus that could not be made, 130/143 stopped\n"
    "                      by Ctrl-C/SIGTERM (not authored)\n"
    "       pelvor-dvdtool template FILE\n"
    "       pelvor-dvdtool template copy FILE DEST\n"
    "       pelvor-dvdtool list [--list] PATH...\n"
    "       pelvor-dvdtool open PROTOTYPE\n";

} // namespace

int pelvor::RunDvdTool(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    const TKeptRegistrations kept;
    bool picturesRegistered = false;
    RegisterDiscTitleAdapter();
    if (argc >= 2)
        for (const DvdToolCommand& command : kDvdToolCommands)
            if (std::string(argv[1]) == command.name) {
                if (command.loadsPictures && !picturesRegistered) {
                    RegisterPictureLoaders();
                    picturesRegistered = true;
                }
                const int status = command.run(argc, argv);
                if (status != 2) return status;
            }
    return PrintToolUsage(kUsage, false);
}
