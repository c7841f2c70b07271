// The base of every menu item that names a source: a graphic, a button's mask or a page's
// audio track. A template may carry one variant of an item per locale.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/selectable_collection.h"

namespace pelvor {

class TMenu_Scene;

class TLoadable_element : public TSelectableCollectionItem {
public:
    const std::string& name() const { return Fname; }
    void Setname(std::string value) { Fname = std::move(value); }
    const std::string& value() const { return FValue; }
    virtual void Setvalue(std::string value) { FValue = std::move(value); }
    // An item without a source always waits for the user's one.
    bool customizable() const { return Fcustomizable || FValue.empty(); }
    void Setcustomizable(bool value) { Fcustomizable = value; }
    bool constant() const { return Fconstant; }
    void Setconstant(bool value) { Fconstant = value; }
    std::int32_t Locale() const { return FLocale; }
    void SetLocale(std::int32_t value) { FLocale = value; }

    bool Opened() const { return FOpened; }
    void SetOpened(bool value) { FOpened = value; }
    std::int32_t src_width() const { return Fsrc_width; }
    std::int32_t src_height() const { return Fsrc_height; }
    virtual void Setsrc_height(std::int32_t value) { Fsrc_height = value; }
    virtual void Setsrc_width(std::int32_t value) { Fsrc_width = value; }

    virtual bool Valid() const = 0;
    // Same class and every published property equal.
    virtual bool Equal(const TLoadable_element& other) const;
    // The page the item belongs to; none while it is outside a page.
    virtual TMenu_Scene* parent_video_scene() const = 0;

    // The file to read the source from: a plain file's variant for the item's locale, or the
    // value itself, or its bare name in the folder of the template the page came from (which
    // relative values are relative to); a disc-title prototype name when the adapter accepts
    // it. Empty when none exists.
    std::string Getlocalized_file_name() const;

    static const PropertyTable& Table();

protected:
    // The same rules for another path of the item (a graphic's mask picture).
    std::string LocalizedFileOf(const std::string& path) const;

private:
    std::string FValue;
    std::string Fname;
    std::int32_t Fsrc_height = 0;
    std::int32_t Fsrc_width = 0;
    bool Fcustomizable = false;
    std::int32_t FLocale = 0;
    bool Fconstant = false;
    bool FOpened = false;
};

// The folder of the template a page came from; empty when it came from none.
std::string TemplateFolderOf(const TMenu_Scene* page);

} // namespace pelvor
