// Reads arbitrary bytes as a menu template file: a preview load, then a full load; a template
// that loaded is saved and the saved file read again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "dvd/menu/menu_template.h"
#include "foundation/ini_property_walk.h"
#include "tests/fuzz/work_folder.h"

namespace {

// One folder per process for the input and the saved copy, removed at the end.
const std::filesystem::path& TemplateWorkFolder() {
    static const pelvor::fuzz::TFuzzWorkFolder folder("template");
    return folder.path();
}

// Both loads of `file`; false when a value did not convert.
bool LoadBoth(pelvor::Tmenu_Template& t, const std::filesystem::path& file) {
    t.file_name = file.string();
    try {
        t.LoadFromFile(true);
        t.LoadFromFile(false);
        return true;
    } catch (const pelvor::EIniPropertyError&) {
        return false;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::filesystem::path input = TemplateWorkFolder() / "input.ini";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    Tmenu_Template loaded;
    if (!LoadBoth(loaded, input)) return 0;
    loaded.Build_File_List(nullptr);
    loaded.file_name = (TemplateWorkFolder() / "saved.ini").string();
    if (!loaded.SaveToFile()) return 0;
    Tmenu_Template reloaded;
    // What was saved reads back: a value the writer wrote must convert.
    if (!LoadBoth(reloaded, loaded.file_name)) std::abort();
    return 0;
}
