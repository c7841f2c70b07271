/*
 * Menus, their actions and the intro and top menu entries point at their targets by GUID, not by
 * pointer. The target is looked up again on each call, so a removed playlist gives null instead of
 * a dangling pointer, and a copied entry finds its target in the project it now belongs to.
 * Actions reach that project through their owners, from action to menu to project, while the intro
 * and top menu entries use FApa. Check states run both ways: an empty playlist forces its entry
 * off, and switching an entry on switches its playlist on.
 */
#include "bluray/project/hd_project_menus.h"

#include "bluray/project/hd_project_controller.h"

namespace pelvor {
// An action whose collection is not owned by a menu has no project, and therefore no target
// either.
THdVsController* TVscHdAction::Project() const {
    const auto* menu = dynamic_cast<const TVscHdMenu*>(CollectionOwner());
    return menu ? menu->Project() : nullptr;
}

// Playlists are searched before menus, so a target can be either kind. Callers that need a
// playlist have to cast the result and expect null.
THDProjectCollectionItem* TVscHdAction::GotoItem() const {
    THdVsController* project = Project();
    if (!project) return nullptr;
    const std::string target = gotoGUID();
    if (TVscHdPlaylist* playlist = project->Playlists().FindByGUID(target)) return playlist;
    TVscHdMenusCollection& menus = project->Menus();
    for (std::size_t i = 0; i < menus.Count(); ++i)
        if (menus.Items(i).GUID() == target) return &menus.Items(i);
    return nullptr;
}

bool TVscHdAction::isValid() const {
    // A zero GUID means no target was set, and it is turned down without a search.
    return !FgotoGUID.IsZero() && GotoItem() != nullptr;
}

EHDCheckState TVscHdAction::Enabled() const {
    const auto* playlist = dynamic_cast<const TVscHdPlaylist*>(GotoItem());
    // Reading the state can change it: hdcsNo is stored, not just returned, so an action read
    // while its playlist is empty stays off after the playlist gets play items again. An action
    // with a menu target or no target returns its stored state.
    if (playlist && playlist->PlayItems.Empty()) FEnabled = EHDCheckState::hdcsNo;
    return FEnabled;
}

// Only a playlist target takes a state; selecting the action selects the playlist.
void TVscHdAction::SetEnabled(EHDCheckState value) {
    auto* playlist = dynamic_cast<TVscHdPlaylist*>(GotoItem());
    if (!playlist) return;
    if (playlist->PlayItems.Empty()) {
        FEnabled = EHDCheckState::hdcsNo;
        return;
    }
    FEnabled = value;
    // The link works in one direction only. Switching the action off leaves the playlist as it is,
    // and a playlist in the hdcsChilds state is not touched.
    if (value == EHDCheckState::hdcsYes && playlist->Enabled() == EHDCheckState::hdcsNo)
        playlist->SetEnabled(EHDCheckState::hdcsYes);
}

void TVscHdAction::AssignTo(THDProjectCollectionItem& destination) const {
    auto* action = ExactlyA<TVscHdAction>(destination);
    if (!action) return THDProjectCollectionItem::AssignTo(destination);
    action->Focused = Focused;
    action->Selected = Selected;
    action->FEnabled = FEnabled;
    // Copying the GUID is enough to keep the link, provided the playlists of the other project
    // carry the same GUIDs.
    action->FgotoGUID = FgotoGUID;
}

// The table is built on the first call and shared afterwards. Enabled and gotoGUID go through
// their accessors, so a state set by way of the table follows the same rules as a direct
// SetEnabled call.
const PropertyTable& TVscHdAction::Table() {
    using A = TVscHdAction;
    static const PropertyTable table("TVscHdAction",
                                     {Prop("Enabled", &A::Enabled, &A::SetEnabled),
                                      Prop("gotoGUID", &A::gotoGUID, &A::SetgotoGUID),
                                      FocusedProp<A>(), SelectedProp<A>()});
    return table;
}

const PropertyTable& TVscHdActionCollection::Table() {
    static const PropertyTable table("TVscHdActionCollection", {});
    return table;
}

THdVsController* TVscHdMenu::Project() const {
    return dynamic_cast<THdVsController*>(CollectionOwner());
}

// The GUID is parsed before the action is added, so a parse that throws leaves no half-made action
// behind. The state goes in through SetStoredState because SetEnabled would also switch on the
// target playlist.
TVscHdAction& TVscHdMenu::AddAction(const std::string& vGUID, EHDCheckState vEnabled) {
    const TGuid target = ParseGuidText(vGUID);
    TVscHdAction& action = Actions.Add();
    action.FgotoGUID = target;
    action.SetStoredState(vEnabled);
    return action;
}

// Sums up the actions: three with hdcsYes give hdcsYes, while two with hdcsYes and one with hdcsNo
// give hdcsChilds. A menu without actions counts as off. Since each action is asked through its
// own Enabled, this also stores hdcsNo in actions whose playlist is empty.
EHDCheckState TVscHdMenu::Enabled() const {
    if (Actions.Empty()) return EHDCheckState::hdcsNo;
    std::size_t yes = 0, no = 0;
    for (std::size_t i = 0; i < Actions.Count(); ++i) {
        const EHDCheckState state = Actions.Items(i).Enabled();
        yes += state == EHDCheckState::hdcsYes;
        no += state == EHDCheckState::hdcsNo;
    }
    if (yes == Actions.Count()) return EHDCheckState::hdcsYes;
    if (no == Actions.Count()) return EHDCheckState::hdcsNo;
    return EHDCheckState::hdcsChilds;
}

void TVscHdMenu::SetEnabled(EHDCheckState value) {
    // The mixed state is a result of the actions and can't be imposed on them. After hdcsYes the
    // menu may still report hdcsChilds, because an action with an empty playlist stays off.
    if (value == EHDCheckState::hdcsChilds) return;
    for (std::size_t i = 0; i < Actions.Count(); ++i)
        Actions.Items(i).SetEnabled(value);
}

std::string TVscHdMenu::ToString() const {
    // Index 1 is the same fixed place that AssignStructureToProject fills and GenerateRootFiles
    // reads, so moving another menu there changes its role as well as its title.
    return Index() == 1 ? "Playlist management" : MenuName;
}

void TVscHdMenu::AssignTo(THDProjectCollectionItem& destination) const {
    auto* menu = ExactlyA<TVscHdMenu>(destination);
    if (!menu) return THDProjectCollectionItem::AssignTo(destination);
    menu->Expanded = Expanded;
    menu->Focused = Focused;
    menu->Selected = Selected;
    menu->Actions.Assign(Actions);
    // The copy keeps the GUID, so actions that lead to this menu still find it among the copied
    // menus.
    menu->FGUID = FGUID;
    menu->MenuName = MenuName;
}

const PropertyTable& TVscHdMenu::Table() {
    using M = TVscHdMenu;
    static const PropertyTable table(
        "TVscHdMenu",
        {Prop("Actions", &M::Actions), Prop("GUID", &M::GUID, &M::SetGUID),
         Prop("MenuName", &M::MenuName), ExpandedProp<M>(), FocusedProp<M>(), SelectedProp<M>()});
    return table;
}

TVscHdMenu& TVscHdMenusCollection::AddMenu(const std::string& vName, EHDCheckState vCheckState) {
    TVscHdMenu& menu = Add();
    menu.SetEnabled(vCheckState);
    menu.MenuName = vName.empty() ? "Menu " + std::to_string(Count() + 1) : vName;
    return menu;
}

void TVscHdMenusCollection::AssignTo(THDProjectOwnedCollection& destination) const {
    auto* menus = ExactlyA<TVscHdMenusCollection>(destination);
    if (!menus) return THDProjectOwnedCollection::AssignTo(destination);
    CopyTreeFlagsTo(*menus);
    CopyItemsTo(*menus);
}

const PropertyTable& TVscHdMenusCollection::Table() {
    using C = TVscHdMenusCollection;
    static const PropertyTable table("TVscHdMenusCollection",
                                     {ExpandedProp<C>(), FocusedProp<C>(), SelectedProp<C>()});
    return table;
}

// Unlike an action, this entry can lead only to a playlist. Without a project in FApa it has no
// target.
TVscHdPlaylist* TVscHdTopMenu_Intro::GotoItem() const {
    return FApa ? FApa->Playlists().FindByGUID(gotoGUID()) : nullptr;
}

// An entry that is switched off is not valid even when its playlist exists. GenerateRootFiles
// relies on a true result here before it follows GotoItem without a null check.
bool TVscHdTopMenu_Intro::isValid() const {
    if (FgotoGUID.IsZero() || FEnabled == EHDCheckState::hdcsNo) return false;
    return GotoItem() != nullptr;
}

EHDCheckState TVscHdTopMenu_Intro::Enabled() const {
    const TVscHdPlaylist* playlist = isValid() ? GotoItem() : nullptr;
    // As with actions, the forced hdcsNo is stored. For an entry with an empty playlist, isValid
    // can thus be true before this call and is false after it.
    if (!playlist || playlist->PlayItems.Empty()) FEnabled = EHDCheckState::hdcsNo;
    return FEnabled;
}

void TVscHdTopMenu_Intro::SetEnabled(EHDCheckState value) {
    TVscHdPlaylist* playlist = isValid() ? GotoItem() : nullptr;
    if (!playlist || playlist->PlayItems.Empty()) {
        FEnabled = EHDCheckState::hdcsNo;
        return;
    }
    FEnabled = value;
    if (value == EHDCheckState::hdcsYes && playlist->Enabled() == EHDCheckState::hdcsNo)
        playlist->SetEnabled(EHDCheckState::hdcsYes);
}

// Clearing both fields returns the entry to having no target; either one alone would already make
// isValid false.
void TVscHdTopMenu_Intro::Reset() {
    FgotoGUID = TGuid{};
    FEnabled = EHDCheckState::hdcsNo;
}

void TVscHdTopMenu_Intro::AssignTo(THDProjectPersistent& destination) const {
    // The cast also accepts types derived from this one. FApa is left out of the copy, so the
    // destination keeps looking up its playlist in its own project.
    auto* entry = dynamic_cast<TVscHdTopMenu_Intro*>(&destination);
    if (!entry) return THDProjectPersistent::AssignTo(destination);
    entry->FgotoGUID = FgotoGUID;
    entry->FEnabled = FEnabled;
    entry->Focused = Focused;
    entry->Selected = Selected;
}

const PropertyTable& TVscHdTopMenu_Intro::Table() {
    using T = TVscHdTopMenu_Intro;
    static const PropertyTable table("TVscHdTopMenu_Intro",
                                     {Prop("Enabled", &T::Enabled, &T::SetEnabled),
                                      Prop("gotoGUID", &T::gotoGUID, &T::SetgotoGUID),
                                      FocusedProp<T>(), SelectedProp<T>()});
    return table;
}

// This type and TVscHdTopMenu add no properties of their own; both pass the shared table as the
// parent, so a property added there reaches both.
const PropertyTable& TVscHdIntro::Table() {
    static const PropertyTable table("TVscHdIntro", {}, &TVscHdTopMenu_Intro::Table());
    return table;
}

const PropertyTable& TVscHdTopMenu::Table() {
    static const PropertyTable table("TVscHdTopMenu", {}, &TVscHdTopMenu_Intro::Table());
    return table;
}

} // namespace pelvor
