// pelvor-dvdtool author [--ntsc] [--wide] [--audio FORMAT] [--target-mb N]
//                       [--chapters T,T,...|--chapters-every S] [--auto-play] [--loop]
//                       [--menu TEMPLATE] OUT_DIR TITLE...
// One title set per TITLE (read as plan reads it: positions joined by "+", files side by
// side by ","), encoded and written as OUT_DIR/VIDEO_TS (OUT_DIR is created when missing),
// which replaces the folder there only once the whole disc is written. Chapters start at each
// later position and every S seconds or at the times T (seconds) of every title. With --menu
// every title set gets the menus of the template file's pages; a template that cannot be read
// fails before anything is written. Prints "authored OUT_DIR/VIDEO_TS titles N".
// Exits 0 when authored, 1 when not (OUT_DIR as it was), 3 when authored with the ready-made
// menu in place of menus that could not be made (each named on standard error), and 130 or
// 143 when Ctrl-C or SIGTERM stopped it (OUT_DIR as it was).
#include "author_command.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "dvd/authoring/dvd_folder_author.h"
#include "dvd/authoring/input_titleset.h"
#include "dvd/menu/menu_template.h"
#include "foundation/stderr_log.h"
#include "plan_command.h"
#include "template_command.h"
#include "tools/common/interrupt_watch.h"

namespace pelvor {
namespace {

// Seconds of 0 or more: the whole text a number.
bool ParseSeconds(const char* text, double& seconds) {
    char* end = nullptr;
    seconds = std::strtod(text, &end);
    return end != text && *end == '\0' && seconds >= 0;
}

bool ParseSecondsList(const char* text, std::vector<double>& list) {
    std::string rest = text;
    for (std::size_t comma; !rest.empty(); rest.erase(0, comma + 1)) {
        comma = rest.find(',');
        double seconds = 0;
        if (!ParseSeconds(rest.substr(0, comma).c_str(), seconds)) return false;
        list.push_back(seconds);
        if (comma == std::string::npos) break;
    }
    return !list.empty();
}

// Takes the author's own options out of argv, leaving plan's options and the words; false on
// a malformed value.
bool TakeAuthorOptions(int argc, char** argv, std::vector<char*>& rest,
                       TDvdAuthorSettings& settings, const char*& menu_template) {
    for (int arg = 0; arg < argc; ++arg) {
        const bool value = arg + 1 < argc;
        if (std::strcmp(argv[arg], "--auto-play") == 0) {
            settings.auto_play = true;
        } else if (std::strcmp(argv[arg], "--loop") == 0) {
            settings.loop = true;
        } else if (std::strcmp(argv[arg], "--chapters-every") == 0 && value) {
            if (!ParseSeconds(argv[++arg], settings.chapter_period) || settings.chapter_period <= 0)
                return false;
        } else if (std::strcmp(argv[arg], "--menu") == 0 && value) {
            menu_template = argv[++arg];
        } else if (std::strcmp(argv[arg], "--chapters") == 0 && value) {
            if (!ParseSecondsList(argv[++arg], settings.chapter_times)) return false;
        } else {
            rest.push_back(argv[arg]);
        }
    }
    return settings.chapter_period == 0 || settings.chapter_times.empty();
}

// A file that is not there or cannot be opened says so, rather than holding no page.
bool LoadProjectTemplate(const char* file, Tinput_titlesets& titles) {
    if (!std::ifstream(file)) {
        std::fprintf(stderr, "%s: cannot read the menu template\n", file);
        return false;
    }
    Tmenu_Template menus;
    if (!LoadToolTemplate(file, menus)) return false;
    titles.Setmenu_template(&menus);
    titles.menu_template_file = menus.file_name;
    return true;
}

constexpr int kMenusMissing = 3;

// Names each menu the disc holds the ready-made menu in place of; kMenusMissing when any.
int ReportMenuFailures(const std::vector<int>& failures) {
    for (const int title_set : failures) {
        if (title_set == 0)
            std::fprintf(stderr, "the title menu could not be made: the disc has the "
                                 "ready-made menu in its place\n");
        else
            std::fprintf(stderr,
                         "the menus of title set %d could not be made: it has the "
                         "ready-made menu in their place\n",
                         title_set);
    }
    return failures.empty() ? 0 : kMenusMissing;
}

} // namespace

int RunAuthor(int argc, char** argv) {
    TDvdAuthorSettings settings;
    std::vector<char*> rest;
    const char* menu_template = nullptr;
    if (!TakeAuthorOptions(argc, argv, rest, settings, menu_template)) return 2;
    TDvdFolderAuthor author;
    // Before the titles are read, which may start threads of their own.
    const TInterruptWatch interrupts([&author] { author.Cancel(); });
    Tinput_titlesets titles;
    if (menu_template && !LoadProjectTemplate(menu_template, titles)) return 1;
    const int read = ReadPlanTitles(int(rest.size()), rest.data(), 1, titles);
    if (read <= 0) return read == 0 ? 2 : 1;
    const Tinput_titleset& first = *titles.GetSegment(0);
    settings.pal = first.Pal();
    settings.wide = first.Wide();
    settings.audio_format = titles.audio_format;
    settings.target_size_mb = titles.target_size_mb;

    const TStderrLog log;
    const std::string out_dir = rest[std::size_t(read)];
    if (interrupts.Signal() != 0 || !author.Author(titles, settings, out_dir)) {
        std::fprintf(stderr, "%s/VIDEO_TS was not authored%s\n", out_dir.c_str(),
                     interrupts.Signal() != 0 ? ": interrupted" : "");
        return interrupts.Signal() != 0 ? interrupts.ExitStatus() : 1;
    }
    std::printf("authored %s/VIDEO_TS titles %d\n", out_dir.c_str(), int(titles.Count()));
    std::fflush(stdout);
    return ReportMenuFailures(author.MenuFailures());
}

} // namespace pelvor
