// The navigation of the HD project: menus whose actions jump to a playlist or another menu,
// the top menu and the intro (each naming one playlist). Their check state follows the
// playlists they name; the playlists keep them in step.
#pragma once

#include <string>

#include "bluray/project/hd_project_base.h"

namespace pelvor {

class THdVsController;
class TVscHdPlaylist;
class TVscHdMenu;

class TVscHdAction : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    TGuid FgotoGUID;

    std::string gotoGUID() const { return GuidToString(FgotoGUID); }
    void SetgotoGUID(std::string value) { FgotoGUID = ParseGuidText(value); }
    // The playlist, else the menu, the action jumps to; none.
    THDProjectCollectionItem* GotoItem() const;
    bool isValid() const;
    // A target playlist without play items makes the action hdcsNo.
    EHDCheckState Enabled() const;
    void SetEnabled(EHDCheckState value);
    EHDCheckState StoredState() const { return FEnabled; }
    void SetStoredState(EHDCheckState value) { FEnabled = value; }
    THdVsController* Project() const;

    std::string ToString() const override { return "TprjAction"; }
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    mutable EHDCheckState FEnabled = EHDCheckState::hdcsYes;
};

class TVscHdActionCollection : public THDProjectCollectionOf<TVscHdAction> {
public:
    using THDProjectCollectionOf<TVscHdAction>::THDProjectCollectionOf;
    EHDCheckState Enabled() const { return EHDCheckState::hdcsYes; }
    void SetEnabled(EHDCheckState) {}
    std::string ToString() const override { return "Actions in" + OwnerText(); }
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscHdMenu : public THDProjectCollectionItem {
public:
    using THDProjectCollectionItem::THDProjectCollectionItem;
    TVscHdActionCollection Actions{this};
    TGuid FGUID; // zero at creation
    std::string MenuName;

    std::string GUID() const { return GuidToString(FGUID); }
    void SetGUID(std::string value) { FGUID = ParseGuidText(value); }
    // EHdConvertError for a malformed identifier.
    TVscHdAction& AddAction(const std::string& vGUID, EHDCheckState vEnabled);
    EHDCheckState Enabled() const;
    void SetEnabled(EHDCheckState value);
    THdVsController* Project() const;

    std::string ToString() const override;
    void AssignTo(THDProjectCollectionItem& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscHdMenusCollection : public THDProjectCollectionOf<TVscHdMenu> {
public:
    using THDProjectCollectionOf<TVscHdMenu>::THDProjectCollectionOf;
    // An empty name gives "Menu " and the count after the append plus one.
    TVscHdMenu& AddMenu(const std::string& vName, EHDCheckState vCheckState);
    std::string ToString() const override { return "TprjMenusCollection"; }
    void AssignTo(THDProjectOwnedCollection& destination) const override;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

// The playlist that plays as the disc's top menu or first-play intro.
class TVscHdTopMenu_Intro : public THDProjectPersistent {
public:
    TVscHdTopMenu_Intro() = default;
    explicit TVscHdTopMenu_Intro(THdVsController* apa)
        : FApa(apa), FEnabled(EHDCheckState::hdcsNo) {}

    TGuid FgotoGUID;
    std::string gotoGUID() const { return GuidToString(FgotoGUID); }
    void SetgotoGUID(std::string value) { FgotoGUID = ParseGuidText(value); }
    TVscHdPlaylist* GotoItem() const;
    bool isValid() const;
    EHDCheckState Enabled() const;
    void SetEnabled(EHDCheckState value);
    EHDCheckState StoredState() const { return FEnabled; }
    void SetStoredState(EHDCheckState value) { FEnabled = value; }
    void Reset();

    std::string ToString() const override { return "TprjTopMenu"; }
    void AssignTo(THDProjectPersistent& destination) const override;
    static const PropertyTable& Table();

private:
    THdVsController* FApa = nullptr; // the project; not owned
    mutable EHDCheckState FEnabled = EHDCheckState::hdcsYes;
};

class TVscHdIntro : public TVscHdTopMenu_Intro {
public:
    using TVscHdTopMenu_Intro::TVscHdTopMenu_Intro;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

class TVscHdTopMenu : public TVscHdTopMenu_Intro {
public:
    using TVscHdTopMenu_Intro::TVscHdTopMenu_Intro;
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
