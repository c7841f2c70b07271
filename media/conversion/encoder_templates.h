// Encoder profiles grouped by target: a template holds the profiles of one kind of device or
// format, a template collection the templates the profile menus show. The custom template's
// profiles are loaded from the custom profile files (LoadCustomContexts).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "media/conversion/encoder_profile.h"

namespace pelvor {

class TZELEncoderContextCollection : public TGenericCollection<TZELEncoderContext> {
public:
    // `owner` is the template the profiles belong to (none for a free-standing list).
    explicit TZELEncoderContextCollection(TZELEncoderTemplate* owner = nullptr) : owner_(owner) {}

    TZELEncoderTemplate* Owner() const { return owner_; }

    // A new profile at the end; a user profile is a custom one.
    TZELEncoderContext& AddContext(bool UserContext);
    TZELEncoderContext* GetContext(int Index) const { return Items(Index); }
    // Assigns `Value` into the profile at `Index`, when there is one.
    void SetContext(int Index, const TZELEncoderContext& Value);
    // Replaces Dst's profiles by copies of these (as built-in profiles).
    void AssignTo(TZELEncoderContextCollection& Dst) const;

    // Replaces the profiles by the "add a custom profile" entry and one custom profile per
    // readable "*.xml" file of `aFilePath` (CustomProfilesFolder() when empty), in name
    // order; files that do not load are skipped. True when at least one file loaded.
    bool LoadCustomContexts(const std::filesystem::path& aFilePath = {});

private:
    TZELEncoderTemplate* owner_;
};

class TZELEncoderTemplate : public TSelectableCollectionItem {
public:
    TZELEncoderTemplate() = default;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // Name, image index and software mode, then copies of the profiles.
    void AssignTo(TZELEncoderTemplate& Dst) const;

    E_SoftwareMode SoftwareMode = Sm_Unknown;
    std::string TemplateName = "New_encoder_template";
    TZELEncoderContextCollection Contexts{this};
    std::int32_t ImageIndex = 0;
    bool CustomTemplate = false;
};

class TZELEncoderTemplateCollection : public TGenericCollection<TZELEncoderTemplate> {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    TZELEncoderTemplate& AddTemplate() { return Add(); }
    TZELEncoderTemplate* GetTemplate(int Index) const { return Items(Index); }
    void SetTemplate(int Index, const TZELEncoderTemplate& Value);
    // Replaces Dst's name and templates by copies of these.
    void AssignTo(TZELEncoderTemplateCollection& Dst) const;

    std::string Name = "ZEL_encoder_template_list";
};

} // namespace pelvor
