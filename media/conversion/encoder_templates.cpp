/*
 * Copies encoder profiles between collections and fills a collection from custom profile files. A
 * copy runs down the tree: the template collection copies its templates, a template its profile
 * collection, and that one each profile through TZELEncoderContext::AssignTo. The collections
 * clear the destination first, so pointers to its former items must not be kept across an
 * assignment.
 */
#include "media/conversion/encoder_templates.h"

#include <vector>

#include "foundation/file_search.h"
#include "foundation/localise_string.h"

namespace pelvor {

TZELEncoderContext& TZELEncoderContextCollection::AddContext(bool UserContext) {
    TZELEncoderContext& context = Add();
    if (UserContext) context.SetImageIndex(TZELEncoderContext::kCustomImageIndex);
    return context;
}

void TZELEncoderContextCollection::SetContext(int Index, const TZELEncoderContext& Value) {
    if (TZELEncoderContext* context = GetContext(Index)) Value.AssignTo(*context);
}

// The self-assignment test has to come before Clear, which would otherwise empty the source.
// Copies are added with false because a profile's AssignTo leaves ImageIndex alone, so they do not
// count as custom.
void TZELEncoderContextCollection::AssignTo(TZELEncoderContextCollection& Dst) const {
    if (&Dst == this) return;
    Dst.Clear();
    for (std::size_t i = 0; i < Count(); ++i)
        GetContext(static_cast<int>(i))->AssignTo(Dst.AddContext(false));
}

bool TZELEncoderContextCollection::LoadCustomContexts(const std::filesystem::path& aFilePath) {
    Clear();
    TZELEncoderContext& placeholder = AddContext(true);
    placeholder.Dummy = true;
    placeholder.SetContextName(localise_string("Click here to add a custom profile..."));

    const std::filesystem::path folder = aFilePath.empty() ? CustomProfilesFolder() : aFilePath;
    std::vector<std::string> files;
    int visited = 0;
    FindFilesRecursive(files, folder.string(), "*.xml", visited, "", FolderFilterMode::StartsWith,
                       false, 0);
    bool loaded = false;
    for (const std::string& file : files) {
        std::error_code error;
        // A folder can also be named "x.xml". With the error_code overload an entry that cannot be
        // examined is skipped instead of throwing.
        if (!std::filesystem::is_regular_file(file, error)) continue;
        // The profile is loaded in place, inside the collection, so a failed load has to take it
        // out again; being the newest, it is the last item.
        TZELEncoderContext& context = AddContext(true);
        if (context.LoadFromXML(file))
            loaded = true;
        else
            Delete(Count() - 1);
    }
    return loaded;
}

const PropertyTable& TZELEncoderTemplate::Table() {
    using T = TZELEncoderTemplate;
    // Built once, on the first call. CustomTemplate is not in the table, so it is not a published
    // property.
    static const PropertyTable table(
        "TZELEncoderTemplate",
        {
            Prop("SoftwareMode", &T::SoftwareMode, Sm_Unknown),
            Prop("TemplateName", &T::TemplateName, std::string("New_encoder_template")),
            Prop("Contexts", &T::Contexts),
            Prop("ImageIndex", &T::ImageIndex, std::int32_t{0}),
        });
    return table;
}

void TZELEncoderTemplate::AssignTo(TZELEncoderTemplate& Dst) const {
    if (&Dst == this) return;
    Dst.TemplateName = TemplateName;
    Dst.ImageIndex = ImageIndex;
    Dst.SoftwareMode = SoftwareMode;
    Contexts.AssignTo(Dst.Contexts);
}

const PropertyTable& TZELEncoderTemplateCollection::Table() {
    static const PropertyTable table("TZELEncoderTemplateCollection",
                                     {Prop("Name", &TZELEncoderTemplateCollection::Name,
                                           std::string("ZEL_encoder_template_list"))});
    return table;
}

void TZELEncoderTemplateCollection::SetTemplate(int Index, const TZELEncoderTemplate& Value) {
    // An index without a template leaves the collection unchanged.
    if (TZELEncoderTemplate* item = GetTemplate(Index)) Value.AssignTo(*item);
}

void TZELEncoderTemplateCollection::AssignTo(TZELEncoderTemplateCollection& Dst) const {
    if (&Dst == this) return;
    Dst.Clear();
    Dst.Name = Name;
    for (std::size_t i = 0; i < Count(); ++i)
        GetTemplate(static_cast<int>(i))->AssignTo(Dst.AddTemplate());
}

} // namespace pelvor
