// The disc's title menu: the project template's title pages, one entry per title set, made
// into the menu domain of the VMG once every title set is encoded.
#pragma once

#include <memory>

namespace pelvor {

class TDVDMux4_titleset;
class Tinput_titlesets;
class Tmenu_Template;
class TMenuEncodingRun;
class TV4Menu_Encoder;

// The template has title entries, so the disc gets a title menu and the title sets' root
// menus a button leading to it.
bool TemplateHasTitleMenu(const Tmenu_Template& menu_template);

class TVmgMenuEncoding {
public:
    TVmgMenuEncoding();
    ~TVmgMenuEncoding();
    TVmgMenuEncoding(const TVmgMenuEncoding&) = delete;
    TVmgMenuEncoding& operator=(const TVmgMenuEncoding&) = delete;

    // Builds the title pages listing every title set of `project` and encodes them into
    // `vmg_menu`, which takes the TV system, display mode and resolution of `first_title`.
    // True when the title menu is written, or when the template has no title entries (the
    // disc then has none). False, after a log line, when a page cannot be encoded or the run
    // is cancelled: the domain then holds no page and its VOB file is gone, so the folder
    // builder gives the disc its ready-made menu.
    bool Encode(Tinput_titlesets& project, const TDVDMux4_titleset& first_title,
                TDVDMux4_titleset& vmg_menu);
    // From any thread: stops the running page encode.
    void Cancel();

private:
    std::unique_ptr<TV4Menu_Encoder> FPages;
    std::unique_ptr<TMenuEncodingRun> FRun;
};

} // namespace pelvor
