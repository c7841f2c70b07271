// Writes seed files for the menu template fuzz target with the system's own writer: the
// template of the template-file tests, plain and with references, and the sample template.
//   make_menu_template_seeds <seed folder>
#include <cstdio>
#include <string>

#include "dvd/menu/sample_template.h"
#include "tests/dvd/menu_template_example.h"

int main(int argc, char** argv) {
    using namespace pelvor;
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_menu_template_seeds FOLDER\n");
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    auto example = test::BuildExampleTemplate(folder);
    bool written = example->SaveToFile();

    TMenu_Scene& page = *example->pages.Page(0);
    page.blocks.Items(0)->Gfx.Gfx(0)->Setgfx_type(GT_VIDEO);
    page.blocks.Items(0)->Gfx.Gfx(0)->Setvalue(folder + "video/intro.mpg");
    page.blocks.Items(0)->Gfx.Gfx(0)->SetStyle(folder + "masks/intro.png");
    page.audios.Add().Setvalue("/elsewhere/music.mp3");
    page.buttons.Button(0)->Setvalue("TEXT");
    page.Setintro_duration(0.5);
    example->file_name = folder + "references.ini";
    written = example->SaveToFile() && written;

    for (const bool ntsc : {false, true}) {
        auto sample = BuildSampleMenuTemplate(ntsc);
        sample->Path = folder;
        sample->file_name = folder + (ntsc ? "sample-ntsc.ini" : "sample.ini");
        written = sample->SaveToFile() && written;
    }
    if (!written) std::fprintf(stderr, "a seed could not be written into %s\n", argv[1]);
    return written ? 0 : 1;
}
