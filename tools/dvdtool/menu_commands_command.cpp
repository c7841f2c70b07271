// pelvor-dvdtool menu commands FOLDER: numbers the sample menu's program chains as the menu
// encoder does, sets every button's command and prints:
//   settings audio N subtitle N                        (the settings menus' chain numbers)
//   page P style STYLE vob V refs R
//   chain P NUMBER part PART action ACTION link N commands K cells VOB:CELL ...
//   button P I location LOC tx TX command HEX*8
//   next_pgc N
// then writes the commands that were set, in that order, as the post commands of the first
// title chain of FOLDER's VTS_01_0.IFO (FOLDER being a VIDEO_TS folder).
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "menu_commands_command.h"
#include "title_post_commands.h"

#include "dvd/menu/sample_template.h"

namespace pelvor {
namespace {

// The menu chain numbers below the first one handed out belong to the language unit's
// entry and resume chains, and one more when a page starts titles.
std::uint16_t FirstFreeMenuPgc(const TMenu_Scenes& pages) {
    return pages.GetScene_with_content_Count({ML_PLAY_EPISODE}) ? 4 : 3;
}

// Settings-menu numbers, then each page's intro and main chains, as the encoder gives them.
std::uint16_t NumberMenuPages(TMenu_Scenes& pages) {
    std::uint16_t cur = FirstFreeMenuPgc(pages);
    pages.aud_settings_PGC = pages.GetScene_with_content_Count({ML_SET_AUD}) ? cur++ : 0;
    pages.stt_settings_PGC = pages.GetScene_with_content_Count({ML_SET_STT}) ? cur++ : 0;
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i) {
        TMenu_Scene& page = *pages.Page(i);
        page.PGC_List.Clear();
        page.Base_VobID = static_cast<std::uint16_t>(i + 1);
        if (page.style() == MNUS_TRANSITION) continue;
        page.PGC_List.Get_Link_PGC(MNUP_INTRO, PGCA_LINKPGC, cur + 1, cur);
        page.PGC_List.Get_Link_PGC(MNUP_MAIN, PGCA_LINKPGC, cur, cur);
    }
    return cur;
}

template <typename E> std::string NameOf(E value) {
    return std::string(EnumNames(value)[value]);
}

void PrintMenuChains(const TMenu_Scene& page, int p) {
    std::printf("page %d style %s vob %u refs %d\n", p, NameOf(page.style()).c_str(),
                unsigned{page.Base_VobID}, page.Ref_count);
    for (int i = 0; i < page.PGC_Count(); ++i) {
        const TInternal_PGC& chain = *page.PGC_List.PGC(i);
        std::printf("chain %d %u part %s action %s link %u commands %u cells", p,
                    unsigned{chain.PGC_Number()}, NameOf(chain.Menu_Part()).c_str(),
                    NameOf(chain.Action()).c_str(), unsigned{chain.Linked_PGC_Number()},
                    unsigned{chain.Command_count()});
        for (const TVobCellrecord& cell : chain.Cell_List())
            std::printf(" %u:%u", unsigned{cell.vob}, unsigned{cell.cell});
        std::printf("\n");
    }
}

bool CommandSet(const TVmCommand& command) {
    return command != TVmCommand{};
}

} // namespace

int RunMenuCommands(int argc, char** argv) {
    if (argc < 3 || std::string_view(argv[2]) != "commands") return 2;
    if (argc != 4) {
        std::fprintf(stderr, "usage: pelvor-dvdtool menu commands FOLDER\n");
        return 2;
    }
    auto menu = BuildSampleMenuTemplate(false);
    TMenu_Scenes& pages = menu->pages;
    std::uint16_t cur = NumberMenuPages(pages);
    for (int p = 0; p < static_cast<int>(pages.Count()); ++p)
        for (int i = 0; i < static_cast<int>(pages.Page(p)->buttons.Count()); ++i)
            pages.Page(p)->buttons.Button(i)->SetCommand(cur);

    std::printf("settings audio %u subtitle %u\n", unsigned{pages.aud_settings_PGC},
                unsigned{pages.stt_settings_PGC});
    std::vector<TVmCommand> commands;
    for (int p = 0; p < static_cast<int>(pages.Count()); ++p) {
        const TMenu_Scene& page = *pages.Page(p);
        PrintMenuChains(page, p);
        for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i) {
            const TMenu_Button& b = *page.buttons.Button(i);
            std::printf("button %d %d location %s tx %s command", p, i,
                        NameOf(b.location()).c_str(), NameOf(b.tx_type()).c_str());
            for (std::uint8_t byte : b.Command)
                std::printf(" %02X", byte);
            std::printf("\n");
            if (CommandSet(b.Command)) commands.push_back(b.Command);
        }
    }
    std::printf("next_pgc %u\n", unsigned{cur});
    const std::string error = WriteTitlePostCommands(argv[3], commands);
    if (!error.empty()) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    std::printf("wrote %zu post commands to %s\n", commands.size(), argv[3]);
    return 0;
}

} // namespace pelvor
