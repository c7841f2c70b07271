// pelvor-dvdtool template FILE: reads a menu template file in full and prints:
//   name LOCALE "LOCALE_NAME" "TEMPLATE_NAME"          (one a localized name)
//   style "NAME"                                       (one a text style)
//   page P style STYLE kind K size WxH intro S main S outro S buttons N
//   button P I location LOC param N rect L T W H nav H V
// pelvor-dvdtool template copy FILE DEST: copies the template and its files into DEST,
// printing each missing file's message, then "copied" or "copy failed".
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>

#include "template_command.h"

#include "dvd/menu/menu_template.h"
#include "foundation/ini_property_walk.h"

namespace pelvor {
namespace {

void PrintTemplatePage(const TMenu_Scene& page, int p) {
    std::printf("page %d style %s kind %d size %dx%d intro %.3f main %.3f outro %.3f buttons %zu\n",
                p, std::string(EnumNames(MNUS_ROOT)[page.style()]).c_str(), page.kind_index(),
                page.Width(), page.Height(), page.intro_duration(), page.main_duration(),
                page.outro_duration(), page.buttons.Count());
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i) {
        const TMenu_Button& b = *page.buttons.Button(i);
        std::printf("button %d %d location %s param %d rect %d %d %d %d nav %d %d\n", p, i,
                    std::string(EnumNames(ML_PLAY)[b.location()]).c_str(), b.param(), b.Left(),
                    b.Top(), b.Width(), b.Height(), b.navh_index(), b.navv_index());
    }
}

void PrintTemplate(const Tmenu_Template& t) {
    for (int i = 0; i < static_cast<int>(t.localized_names.Count()); ++i) {
        const TLocalized_name& name = *t.localized_names.Items(i);
        std::printf("name %d \"%s\" \"%s\"\n", name.locale, name.locale_name.c_str(),
                    name.template_name.c_str());
    }
    for (int i = 0; i < static_cast<int>(t.TypeSettings.Count()); ++i)
        std::printf("style \"%s\"\n", t.TypeSettings.GetSettings(i)->Name().c_str());
    for (int p = 0; p < static_cast<int>(t.pages.Count()); ++p)
        PrintTemplatePage(*t.pages.Page(p), p);
}

} // namespace

bool LoadToolTemplate(const char* file, Tmenu_Template& t) {
    t.file_name = std::filesystem::absolute(file).string();
    try {
        if (t.LoadFromFile(false)) return true;
        std::fprintf(stderr, "%s holds no menu template page\n", t.file_name.c_str());
    } catch (const EIniPropertyError& e) {
        std::fprintf(stderr, "%s: %s\n", t.file_name.c_str(), e.what());
    }
    return false;
}

int RunTemplate(int argc, char** argv) {
    const bool copy = argc >= 3 && std::string_view(argv[2]) == "copy";
    if (argc < (copy ? 5 : 3)) return 2;
    Tmenu_Template t;
    if (!LoadToolTemplate(argv[copy ? 3 : 2], t)) return 1;
    if (!copy) {
        PrintTemplate(t);
        return 0;
    }
    const bool copied = t.CopyTemplate(
        argv[4], {}, [](const std::string& message) { std::printf("%s\n", message.c_str()); });
    std::printf("%s\n", copied ? "copied" : "copy failed");
    return copied ? 0 : 1;
}

} // namespace pelvor
