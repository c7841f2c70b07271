// The template file: the template's declared properties as INI sections under "CXT", its
// file references relative to the template folder, and the copy of a template with its files.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <system_error>

#include "dvd/menu/menu_template.h"
#include "dvd/menu/menu_template_references.h"
#include "foundation/format.h"
#include "foundation/ini_property_walk.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/published_property_text.h"
#include "foundation/text_helpers.h"
#include "foundation/unicode_ini_file.h"
#include "platform/atomic_file.h"

namespace pelvor {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kTemplateRoot = "CXT";
constexpr std::string_view kUtf8Mark = "\xEF\xBB\xBF";
constexpr std::string_view kFileListName = "filelist.txt";

// A file name without an extension names an ".ini" file.
std::string TemplateFileName(const std::string& file_name) {
    return FileExtPart(file_name).empty() ? file_name + ".ini" : file_name;
}

std::vector<std::string> ReadFileListLines(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return {};
    const std::string text{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::vector<std::string> lines;
    for (std::string& line : TextToLines(text))
        if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

// Without regard to case first, so that spellings that differ in case only stay apart but
// side by side, and an exact repeat lands next to its twin.
bool FileListOrder(const std::string& a, const std::string& b) {
    const auto lower = [](char c) { return AsciiLowerCase(static_cast<std::uint8_t>(c)); };
    const auto less = [&](char x, char y) { return lower(x) < lower(y); };
    if (std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), less)) return true;
    if (std::lexicographical_compare(b.begin(), b.end(), a.begin(), a.end(), less)) return false;
    return a < b;
}

// The folder's file list with `names` merged in: sorted without regard to case, a name
// dropped only when it is there in exactly that spelling.
bool MergeFileList(const std::string& folder, std::vector<std::string> names) {
    const fs::path file = fs::path(folder) / kFileListName;
    std::vector<std::string> lines = ReadFileListLines(file);
    lines.insert(lines.end(), std::make_move_iterator(names.begin()),
                 std::make_move_iterator(names.end()));
    std::sort(lines.begin(), lines.end(), FileListOrder);
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    std::string text;
    for (const std::string& line : lines)
        text += line + "\r\n";
    return platform::WriteFileAtomically(file, text);
}

// Copied through a temporary file beside the destination, so that a failed copy leaves the
// file that was there. A destination that is the source itself needs no copy.
bool CopyOneFile(const std::string& source, const std::string& dest) {
    std::error_code error;
    if (fs::exists(dest, error) && fs::equivalent(source, dest, error)) return true;
    fs::create_directories(fs::path(dest).parent_path(), error);
    std::ifstream in(source, std::ios::binary);
    if (!in) return false;
    const std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    return !in.bad() && platform::WriteFileAtomically(dest, bytes);
}

} // namespace

bool Tmenu_Template::LoadFromFile(bool OnlyForPreview) {
    if (!OnlyForPreview && Fully_loaded()) return true;
    static constexpr std::string_view kPreviewSkips[] = {"pages"};
    static constexpr std::string_view kStyleSkips[] = {"TypeSettings"};
    std::span<const std::string_view> skip;
    if (OnlyForPreview)
        skip = kPreviewSkips;
    else if (TypeSettings.Count() > 0)
        skip = kStyleSkips;

    bool loaded = false;
    if (const auto ini = TUnicodeIniFile::LoadFromFile(TemplateFileName(file_name))) {
        ReadPropertiesFromIni(*ini, kTemplateRoot, *this, skip);
        loaded = OnlyForPreview ? localized_names.Count() > 0 : pages.Count() > 0;
    }
    if (loaded) Path = FilePathPart(file_name, true);
    make_path_absolute(Path);
    return loaded;
}

bool Tmenu_Template::SaveToFile() const {
    std::error_code error;
    if (!Path.empty()) fs::create_directories(Path, error);
    if (error) return false;
    // The file holds the references inside the folder relative to it, so that the folder
    // can move; the template in memory keeps its absolute ones.
    Tmenu_Template relative;
    relative.Assign(*this);
    relative.make_path_relative(Path);
    TUnicodeIniFile ini;
    std::string bad_property;
    if (!WritePropertiesToIni(ini, kTemplateRoot, relative, &bad_property)) {
        AddLogFmt(LK_ERROR, "The template %s was not saved: the text of %s holds a line break",
                  file_name, bad_property);
        return false;
    }
    return platform::WriteFileAtomically(TemplateFileName(file_name),
                                         std::string(kUtf8Mark) + ini.ToText());
}

int Tmenu_Template::Build_File_List(std::vector<std::string>* list) const {
    return pelvor::Build_File_List(*this, list);
}

void Tmenu_Template::make_path_relative(const std::string& base) {
    pelvor::make_path_relative(*this, base);
}

void Tmenu_Template::make_path_absolute(const std::string& base) {
    pelvor::make_path_absolute(*this, base);
}

bool Tmenu_Template::CopyTemplate(const std::string& Dest, const TTemplateFileCopyFunc& copy_func,
                                  const TTemplateMessageFunc& on_message) const {
    Tmenu_Template copy;
    copy.Assign(*this);
    std::vector<std::string> sources;
    Build_File_List(&sources);

    // Relative to the source folder, the references then name the files of the copy.
    copy.make_path_relative(copy.Path);
    // The lines of filelist.txt are absolute paths, wherever the caller was started.
    std::error_code error;
    const std::string target =
        IncludeBackslash(fs::absolute(Dest, error).lexically_normal().string());
    if (error) return false;
    // A template file outside its folder (one never loaded) keeps only its name: the copy is
    // never saved over the source.
    std::string relative_name = MakeRelativePath(copy.Path, copy.file_name);
    if (relative_name.starts_with('/')) relative_name = FileNamePart(copy.file_name);
    copy.Path = target;
    copy.file_name = MakeAbsolutePath(target, relative_name);
    bool ok = copy.SaveToFile();

    copy.make_path_absolute(copy.Path);
    std::vector<std::string> destinations;
    copy.Build_File_List(&destinations);
    if (destinations.size() != sources.size()) return false; // the walks visit the same tree

    std::vector<std::pair<std::string, std::string>> files;
    for (std::size_t i = 0; i < sources.size(); ++i)
        files.emplace_back(sources[i], destinations[i]);
    std::sort(files.begin(), files.end());
    files.erase(std::unique(files.begin(), files.end(),
                            [](const auto& a, const auto& b) { return a.first == b.first; }),
                files.end());

    // The list names the files that are there: no missing file and no "TEXT" placeholder.
    std::vector<std::string> listed{TemplateFileName(copy.file_name)};
    for (std::size_t i = 0; i < files.size(); ++i) {
        const auto& [source, dest] = files[i];
        if (fs::is_regular_file(source, error)) {
            if (copy_func)
                copy_func(*this, source, static_cast<int>(files.size()), static_cast<int>(i));
            ok = CopyOneFile(source, dest) && ok;
            listed.push_back(dest);
        } else if (FileNamePart(source) != kTextPlaceholder) {
            const std::string message = Format("File \"%s\" doesn't exist", source);
            if (on_message)
                on_message(message);
            else
                AddLogFmt(LK_WARNING, "%s", message);
            ok = false;
        }
    }
    return MergeFileList(target, std::move(listed)) && ok;
}

} // namespace pelvor
