/*
 * Walks the file references held in a menu template and lets one callback read each and answer its
 * replacement. The VisitReferences overloads descend from the template through pages and blocks to
 * single elements, and VisitReference does the get, compare and set at the bottom. Listing, making
 * relative and making absolute are three callbacks over that one walk, so a reference added to the
 * walk reaches all three. The public functions are templates defined here and instantiated at the
 * end for the levels the header admits.
 */
#include "dvd/menu/menu_template_references.h"

#include <algorithm>
#include <functional>

#include "foundation/declared_properties.h"
#include "foundation/path_names.h"

namespace pelvor {
namespace {

// Gives each file reference, and stores what the visit answers when it differs.
using TReferenceVisit = std::function<std::string(const std::string&)>;

// The setter runs only on a change, so a callback that answers its input leaves the element
// untouched. `before` is a copy and stays valid while the setter replaces the field.
template <typename Get, typename Set>
void VisitReference(const TReferenceVisit& visit, Get get, Set set) {
    const std::string before = get();
    std::string after = visit(before);
    if (after != before) set(std::move(after));
}

void VisitReferences(TLoadable_element& element, const TReferenceVisit& visit) {
    VisitReference(
        visit, [&] { return element.value(); }, [&](std::string v) { element.Setvalue(v); });
}

void VisitReferences(TMenu_Block& block, const TReferenceVisit& visit) {
    for (int g = 0; g < static_cast<int>(block.Gfx.Count()); ++g) {
        TMenu_Graphic& graphic = *block.Gfx.Gfx(g);
        // Other kinds hold no file in their value: a text graphic's value is the text it shows.
        if (graphic.gfx_type() != GT_BITMAP && graphic.gfx_type() != GT_VIDEO) continue;
        VisitReferences(static_cast<TLoadable_element&>(graphic), visit);
        // A bitmap's Style names a text style; only a video's is its mask picture.
        if (graphic.gfx_type() == GT_VIDEO)
            VisitReference(
                visit, [&] { return graphic.Style(); },
                [&](std::string v) { graphic.SetStyle(v); });
    }
}

void VisitReferences(TMenu_Scene& page, const TReferenceVisit& visit) {
    VisitReference(
        visit, [&] { return page.thumb(); }, [&](std::string v) { page.Setthumb(v); });
    for (int i = 0; i < static_cast<int>(page.blocks.Count()); ++i)
        VisitReferences(*page.blocks.Items(i), visit);
    for (int i = 0; i < static_cast<int>(page.buttons.Count()); ++i)
        VisitReferences(static_cast<TLoadable_element&>(*page.buttons.Button(i)), visit);
    for (int i = 0; i < static_cast<int>(page.audios.Count()); ++i)
        VisitReferences(static_cast<TLoadable_element&>(*page.audios.Items(i)), visit);
}

void VisitReferences(TMenu_Scenes& pages, const TReferenceVisit& visit) {
    for (int i = 0; i < static_cast<int>(pages.Count()); ++i)
        VisitReferences(*pages.Page(i), visit);
}

void VisitReferences(Tlocalized_names& names, const TReferenceVisit& visit) {
    for (int i = 0; i < static_cast<int>(names.Count()); ++i) {
        TLocalized_name& name = *names.Items(i);
        VisitReference(
            visit, [&] { return name.Thumbnail; }, [&](std::string v) { name.Thumbnail = v; });
    }
}

void VisitReferences(TTypeSettingList& styles, const TReferenceVisit& visit) {
    for (int i = 0; i < static_cast<int>(styles.Count()); ++i) {
        TZELFont& font = styles.GetSettings(i)->Font();
        VisitReference(
            visit, [&] { return font.file_name(); },
            [&](std::string v) { font.Replacefile_name(v); });
    }
}

void VisitReferences(Tmenu_Template& t, const TReferenceVisit& visit) {
    VisitReferences(t.localized_names, visit);
    VisitReferences(t.TypeSettings, visit);
    VisitReferences(t.pages, visit);
}

// Shared by the listing and both conversions, so an element without a file is neither counted nor
// joined to a folder.
bool IsNoFile(const std::string& reference) {
    return reference.empty() || reference == kTextPlaceholder;
}

std::string WithSlashes(std::string path) {
    std::replace(path.begin(), path.end(), '\\', '/');
    return path;
}

// "X:\..." from a file written elsewhere: kept as text, and found missing.
bool HasDriveLetter(const std::string& path) {
    return path.size() >= 3 && path[1] == ':' && (path[2] == '\\' || path[2] == '/');
}

// Cuts the folder off a reference inside it: base "/t/sample" and reference "/t/sample/art/a.bmp"
// give "art\a.bmp". A reference outside the folder comes back with its own separators, as does any
// reference when the base is empty.
std::string RelativeReference(const std::string& base, const std::string& reference) {
    if (IsNoFile(reference) || base.empty()) return reference;
    // Both sides get "/" before the compare, so the two separator styles match. The folder is
    // compared with its closing separator, which keeps "/t/sample2/a.bmp" from counting as inside
    // "/t/sample".
    const std::string folder = WithSlashes(IncludeBackslash(base));
    const std::string path = WithSlashes(reference);
    // A path equal to the folder would leave an empty reference, so it stays whole.
    if (path.size() <= folder.size() ||
        !SamePropertyName(std::string_view(path).substr(0, folder.size()), folder))
        return reference;
    std::string relative = path.substr(folder.size());
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
}

// IsNoFile must be asked first, since front() needs a non-empty string.
std::string AbsoluteReference(const std::string& base, const std::string& reference) {
    if (IsNoFile(reference) || HasDriveLetter(reference) || reference.front() == '/' ||
        reference.front() == '\\')
        return reference;
    return MakeAbsolutePath(base, reference);
}

} // namespace

// A file named by two elements counts twice. The list is appended to and not cleared, so the
// answer is the number found by this call, not the list's size.
template <TemplateReferenceLevel Level>
int Build_File_List(const Level& level, std::vector<std::string>* list) {
    int count = 0;
    // The visit changes nothing, so the walk over the mutable tree leaves it as it was.
    VisitReferences(const_cast<Level&>(level), [&](const std::string& reference) {
        if (!IsNoFile(reference)) {
            ++count;
            if (list) list->push_back(reference);
        }
        // Answering the input keeps VisitReference from calling a setter, which the const_cast
        // relies on.
        return reference;
    });
    return count;
}

template <TemplateReferenceLevel Level>
void make_path_relative(Level& level, const std::string& base) {
    VisitReferences(level, [&](const std::string& ref) { return RelativeReference(base, ref); });
}

template <TemplateReferenceLevel Level>
void make_path_absolute(Level& level, const std::string& base) {
    VisitReferences(level, [&](const std::string& ref) { return AbsoluteReference(base, ref); });
}

// The template bodies are visible only here, so a level added to the header's concept needs its
// own line below, or its callers fail to link.
#define PELVOR_TEMPLATE_REFERENCE_LEVEL(Level)                                                     \
    template int Build_File_List(const Level&, std::vector<std::string>*);                         \
    template void make_path_relative(Level&, const std::string&);                                  \
    template void make_path_absolute(Level&, const std::string&);
PELVOR_TEMPLATE_REFERENCE_LEVEL(Tlocalized_names)
PELVOR_TEMPLATE_REFERENCE_LEVEL(TTypeSettingList)
PELVOR_TEMPLATE_REFERENCE_LEVEL(TMenu_Scenes)
PELVOR_TEMPLATE_REFERENCE_LEVEL(TMenu_Scene)
PELVOR_TEMPLATE_REFERENCE_LEVEL(TMenu_Block)
PELVOR_TEMPLATE_REFERENCE_LEVEL(TLoadable_element)
PELVOR_TEMPLATE_REFERENCE_LEVEL(Tmenu_Template)
#undef PELVOR_TEMPLATE_REFERENCE_LEVEL

} // namespace pelvor
