/*
 * Shows a button that opens a menu of encoder templates and their profiles, and keeps the chosen
 * pair. BuildItems() makes the menu anew from the templates whenever modes, images, the CUDA flag
 * or custom profiles change; a click goes through ItemClicked() and HandleClick(), which either
 * selects or asks the owner to create, edit or delete a profile. The selection is held as plain
 * pointers into the templates, so it has to be cleared or looked up again by name when profiles
 * are reloaded or deleted. Check marks are derived from those pointers and refreshed after each
 * change.
 */
#include "media/ui/zel_encoder_profile_selector.h"

#include <QMouseEvent>
#include <filesystem>

#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"

namespace pelvor {
namespace {

constexpr QSize kSelectorSize(48, 48);
// The stamps of a custom profile's item answer clicks this far from its right edge: the
// upper square edits, the lower one deletes.
constexpr int kStampZone = 20;
// Has to match the text ProfileCaption() appends, so that a caption and a bare profile name
// compare equal.
const std::string kCudaSuffix = " - CUDA";

std::string WithoutCudaSuffix(std::string name) {
    // The search resumes at the same position because the rest of the text has moved there: "X -
    // CUDA - CUDA" becomes "X - CUDA" and then "X".
    for (std::size_t at = name.find(kCudaSuffix); at != std::string::npos;
         at = name.find(kCudaSuffix, at))
        name.erase(at, kCudaSuffix.size());
    return name;
}

// The first profile that is not the "add a custom profile" entry, which is never a choice.
TZELEncoderContext* FirstProfile(const TZELEncoderTemplate& aTemplate) {
    for (std::size_t c = 0; c < aTemplate.Contexts.Count(); ++c)
        if (TZELEncoderContext* profile = aTemplate.Contexts.GetContext(static_cast<int>(c));
            !profile->Dummy)
            return profile;
    return nullptr;
}

// A custom template counts as empty below two entries, since one of them is the "add a custom
// profile" entry.
bool OnlyPlaceholder(const TZELEncoderTemplate& aTemplate) {
    return aTemplate.CustomTemplate && aTemplate.Contexts.Count() < 2;
}

// True when `file` names a file directly inside `folder`.
bool DirectlyInside(const std::filesystem::path& file, const std::filesystem::path& folder) {
    // Both paths are resolved before they are compared, so ".." parts and links cannot make a file
    // elsewhere look like one in the folder. A file in a subfolder fails too, and so does a path
    // that cannot be resolved.
    std::error_code error;
    const auto parent = std::filesystem::weakly_canonical(file, error).parent_path();
    if (error) return false;
    const auto expected = std::filesystem::weakly_canonical(folder, error);
    return !error && parent == expected;
}

} // namespace

TZELEncoderProfileSelector::TZELEncoderProfileSelector(QWidget* parent)
    : QWidget(parent), FDropDownMenu(new TEncoderProfileMenu(this)) {
    resize(kSelectorSize);
    // Makes Qt repaint the widget when the mouse enters or leaves it.
    setAttribute(Qt::WA_Hover);
}

// Left to QWidget's destructor, the menu would be deleted as a child only after the members,
// templates included, were gone.
TZELEncoderProfileSelector::~TZELEncoderProfileSelector() {
    // The items point into the templates: they go first.
    delete FDropDownMenu;
}

// The custom template is added once, when user profiles are first allowed. Later calls without
// Sm_User keep it and merely hide its item. FCustomTemplate holds its address, so it has to stay
// in the collection.
void TZELEncoderProfileSelector::SetAllowedSoftwareModes(E_SoftwareModes modes) {
    FAllowedSoftwareModes = modes;
    if (modes.Contains(Sm_User) && !FCustomTemplate) {
        TZELEncoderTemplate& custom = FEncoderTemplates.AddTemplate();
        custom.TemplateName = localise_string(kCustomTemplateName);
        custom.SoftwareMode = Sm_User;
        custom.CustomTemplate = true;
        custom.ImageIndex = TZELEncoderContext::kCustomImageIndex;
        custom.Contexts.LoadCustomContexts();
        FCustomTemplate = &custom;
    }
    BuildItems();
}

// Captions and stamps depend on the flag, so a real change rebuilds the menu; an equal value
// returns early and keeps the present items.
void TZELEncoderProfileSelector::SetCudaEncoderEnabled(bool enabled) {
    if (enabled == FCudaEncoderEnabled) return;
    FCudaEncoderEnabled = enabled;
    BuildItems();
}

void TZELEncoderProfileSelector::SetImageList(const QList<QIcon>* images) {
    FImageList = images;
    BuildItems();
}

// Colours are not stored in the items, so a repaint is enough here and in the two setters below.
void TZELEncoderProfileSelector::SetColorTo(const QColor& colour) {
    FColorTo = colour;
    update();
}

void TZELEncoderProfileSelector::SetItemColorFrom(const QColor& colour) {
    FItemColorFrom = colour;
    update();
}

void TZELEncoderProfileSelector::SetItemColorTo(const QColor& colour) {
    FItemColorTo = colour;
    update();
}

// A missing list or an index outside it gives an empty icon, so -1 can stand for "no image".
QIcon TZELEncoderProfileSelector::IconOf(std::int32_t imageIndex) const {
    if (!FImageList || imageIndex < 0 || imageIndex >= FImageList->size()) return {};
    return (*FImageList)[imageIndex];
}

void TZELEncoderProfileSelector::DiscardOldItems() {
    // A rebuild may run inside the handler of an item of this menu, so the old items and
    // submenus live until the event loop runs again.
    FSelectedItem = nullptr;
    for (QAction* action : FDropDownMenu->actions()) {
        FDropDownMenu->removeAction(action);
        if (QMenu* submenu = action->menu()) submenu->deleteLater();
        action->deleteLater();
    }
}

// The release position is read inside the handler because the menu holds it only while the item is
// being triggered. Using this selector as the connection's context ends the connection when the
// selector goes.
void TZELEncoderProfileSelector::AddItem(TEncoderProfileMenuItem* item, QMenu& menu) {
    item->setCheckable(true);
    QObject::connect(item, &QAction::triggered, this, [this, item, &menu] {
        const auto* profileMenu = dynamic_cast<const TEncoderProfileMenu*>(&menu);
        ItemClicked(*item, profileMenu ? profileMenu->TriggeringRelease() : std::nullopt);
    });
    menu.addAction(item);
}

bool TZELEncoderProfileSelector::BuildItems() {
    DiscardOldItems();
    for (std::size_t t = 0; t < FEncoderTemplates.Count(); ++t) {
        TZELEncoderTemplate& aTemplate = *FEncoderTemplates.GetTemplate(static_cast<int>(t));
        QMenu* profileMenu = FDropDownMenu;
        if (ShowTemplates) {
            auto* item = new TEncoderProfileMenuItem(&aTemplate, FDropDownMenu);
            item->setIcon(IconOf(aTemplate.ImageIndex));
            item->setVisible(FAllowedSoftwareModes.Contains(aTemplate.SoftwareMode));
            // A template with a submenu is not connected to ItemClicked(), as it serves to open
            // its profiles; it is checkable so that UpdateCheckMarks() can mark it. Without
            // profiles to show, the template itself becomes the choice.
            if (ShowContexts && aTemplate.Contexts.Count() > 0) {
                auto* submenu = new TEncoderProfileMenu(FDropDownMenu);
                submenu->setTitle(item->text());
                item->setMenu(submenu);
                item->setCheckable(true);
                FDropDownMenu->addAction(item);
                profileMenu = submenu;
            } else {
                AddItem(item, *FDropDownMenu);
            }
        }
        if (!ShowContexts) continue;
        for (std::size_t c = 0; c < aTemplate.Contexts.Count(); ++c) {
            TZELEncoderContext& profile = *aTemplate.Contexts.GetContext(static_cast<int>(c));
            // Set before the item is made, because the item's constructor copies the caption with
            // its CUDA ending.
            profile.SetCUDAEncoderEnabled(FCudaEncoderEnabled);
            auto* item = new TEncoderProfileMenuItem(&profile, profileMenu);
            // A profile with a negative image index takes its template's image.
            item->setIcon(
                IconOf(profile.ImageIndex() >= 0 ? profile.ImageIndex() : aTemplate.ImageIndex));
            AddItem(item, *profileMenu);
        }
    }
    // The hand cursor shows that a click will open the menu; mouseReleaseEvent() uses the same
    // test.
    setCursor(AnyTopLevelItemVisible() ? Qt::PointingHandCursor : Qt::WhatsThisCursor);
    // The new items start unchecked, so the marks are set again from the selection, which a
    // rebuild leaves alone.
    UpdateCheckMarks();
    update();
    // Hidden items count too, so true does not mean that the menu can be opened.
    return !FDropDownMenu->actions().isEmpty();
}

bool TZELEncoderProfileSelector::AnyTopLevelItemVisible() const {
    for (const QAction* action : FDropDownMenu->actions())
        if (action->isVisible()) return true;
    return false;
}

void TZELEncoderProfileSelector::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && AnyTopLevelItemVisible())
        FDropDownMenu->popup(mapToGlobal(rect().bottomLeft()));
    QWidget::mouseReleaseEvent(event);
}

void TZELEncoderProfileSelector::ItemClicked(TEncoderProfileMenuItem& item,
                                             std::optional<QPoint> release) {
    // Set before the click is handled, since handling may rebuild the menu and DiscardOldItems()
    // then resets it. Set afterwards, it would point to an item waiting for deletion.
    FSelectedItem = &item;
    if (HandleClick(item, release) && OnProfileChange) OnProfileChange(&item);
    // Qt toggled the item's own mark; the marks follow the selection alone.
    UpdateCheckMarks();
    update();
}

// Answers true when the click made a selection. Stamp clicks and the "add a custom profile" entry
// answer false, as RequestUpdate() reports their outcome itself.
bool TZELEncoderProfileSelector::HandleClick(TEncoderProfileMenuItem& item,
                                             std::optional<QPoint> release) {
    if (TZELEncoderTemplate* aTemplate = item.TemplateData()) {
        SetSelectedTemplate(aTemplate->TemplateName);
        return true;
    }
    TZELEncoderContext* profile = item.ProfileData();
    if (!profile) return false;
    if (profile->Dummy) {
        RequestUpdate(UT_Create, nullptr);
        return false;
    }
    // Without a release position, as after a key press, a custom profile is simply selected.
    if (profile->CustomContext() && release) {
        const auto* menu = dynamic_cast<const QMenu*>(item.parent());
        const QRect area = menu ? menu->actionGeometry(&item) : QRect();
        // The release and the item's geometry are both in the coordinates of the item's parent
        // menu. With the area's right edge at 199 and its top at 0, a release at x = 190 edits at
        // y = 10, deletes at y = 25 and does nothing at y = 45, though it still does not select.
        if (release->x() > area.right() - kStampZone) {
            const int below = release->y() - area.top();
            if (below < kStampZone)
                RequestUpdate(UT_Update, profile);
            else if (below < 2 * kStampZone)
                RequestUpdate(UT_Delete, profile);
            return false;
        }
    }
    // The template goes first, because SetSelectedContext() searches only the selected template
    // when there is one.
    if (TZELEncoderTemplate* owner = profile->Template()) SetSelectedTemplate(owner->TemplateName);
    SetSelectedContext(profile->ContextName());
    return true;
}

void TZELEncoderProfileSelector::RequestUpdate(E_ContextUpdateType type,
                                               TZELEncoderContext* profile) {
    // Without a handler nobody could confirm the request, so nothing is changed.
    if (!OnProfileUpdateRequested) return;
    bool result = false;
    switch (type) {
    case UT_Create:
        result = CreateCustomProfile();
        break;
    case UT_Update:
        result = UpdateCustomProfile(*profile);
        break;
    case UT_Delete:
        result = DeleteProfile(*profile);
        break;
    }
    // No menu item stands for this change, hence the null.
    if (result && OnProfileChange) OnProfileChange(nullptr);
}

bool TZELEncoderProfileSelector::CreateCustomProfile() {
    if (!FCustomTemplate) return false;
    TZELEncoderContextCollection& profiles = FCustomTemplate->Contexts;
    TZELEncoderContext* profile = &profiles.AddContext(true);
    // The handler gets `profile` by reference and may change it, so the entry to withdraw is
    // remembered separately.
    TZELEncoderContext* const added = profile;
    bool result = false;
    OnProfileUpdateRequested(UT_Create, profile, result);
    if (result && profile && profile->SaveToXML()) {
        // The name is copied because the reload may end the profile's life; the profile is then
        // found again by that name.
        const std::string name = profile->ContextName();
        ReloadCustomProfiles();
        SelectTemplateAndProfile(FCustomTemplate, nullptr);
        SetSelectedContext(name);
        return true;
    }
    // A refusal, a cleared pointer or a failed save takes the new entry out again, so the list
    // holds no unsaved profile.
    profiles.Delete(static_cast<std::size_t>(added->Index()));
    return false;
}

// Does nothing more when the handler refuses or the save fails. Otherwise the menu is rebuilt, as
// captions are fixed when items are made, and the profile is selected under the name it has after
// the edit.
bool TZELEncoderProfileSelector::UpdateCustomProfile(TZELEncoderContext& profile) {
    TZELEncoderContext* edited = &profile;
    bool result = false;
    OnProfileUpdateRequested(UT_Update, edited, result);
    if (!result || !edited || !edited->SaveToXML()) return false;
    const std::string name = edited->ContextName();
    BuildItems();
    if (FCustomTemplate) SetSelectedTemplate(FCustomTemplate->TemplateName);
    SetSelectedContext(name);
    return true;
}

bool TZELEncoderProfileSelector::DeleteProfile(TZELEncoderContext& profile) {
    TZELEncoderContext* doomed = &profile;
    bool result = false;
    OnProfileUpdateRequested(UT_Delete, doomed, result);
    if (!result) return false;
    // The selection is cleared before anything is deleted, so that it cannot point to a profile
    // that has gone.
    SelectTemplateAndProfile(nullptr, nullptr);
    if (profile.CustomContext() && FCustomTemplate) {
        // Only the profile's own file in the profiles folder is ever removed; a profile
        // that could not be removed stays listed.
        const std::filesystem::path file = profile.CustomFilename();
        std::error_code error;
        if (file.empty() || !DirectlyInside(file, CustomProfilesFolder()))
            AddLogFmt(LK_ERROR, "The profile %s was not deleted: its file %s is not in %s",
                      profile.ContextName(), file.string(), CustomProfilesFolder().string());
        else if (!std::filesystem::remove(file, error))
            AddLogFmt(LK_ERROR, "The profile %s was not deleted: %s", profile.ContextName(),
                      error ? error.message() : std::string("the file is gone"));
        // The list is read again even when the removal failed, which is how such a profile stays
        // listed. `profile` must not be used after this.
        ReloadCustomProfiles();
    } else if (TSelectableCollection* owner = profile.Collection()) {
        owner->Delete(static_cast<std::size_t>(profile.Index()));
        BuildItems();
    }
    // With the selection cleared above, this cannot return early and makes a new choice; a name
    // that no template bears leads to the fallback loop.
    SetSelectedTemplate("");
    return true;
}

// Needs FCustomTemplate to be set. A selected custom profile is dropped before the load, because
// pointers to the old profiles are not to be used after it; callers select again by name.
void TZELEncoderProfileSelector::ReloadCustomProfiles() {
    if (FSelectedTemplate == FCustomTemplate) FSelectedContext = nullptr;
    FCustomTemplate->Contexts.LoadCustomContexts();
    BuildItems();
}

void TZELEncoderProfileSelector::SelectTemplateAndProfile(TZELEncoderTemplate* aTemplate,
                                                          TZELEncoderContext* profile) {
    FSelectedTemplate = aTemplate;
    FSelectedContext = profile;
}

// A template that is already selected keeps its chosen profile. Otherwise the named one is taken
// with its first profile whose name contains "720p", or else its first real profile; a template
// without profiles is selected with a null profile.
void TZELEncoderProfileSelector::SetSelectedTemplate(const std::string& aTemplateName) {
    if (FSelectedTemplate && FSelectedTemplate->TemplateName == aTemplateName) {
        UpdateCheckMarks();
        return;
    }
    SelectTemplateAndProfile(nullptr, nullptr);
    for (std::size_t t = 0; t < FEncoderTemplates.Count() && !FSelectedTemplate; ++t) {
        TZELEncoderTemplate& aTemplate = *FEncoderTemplates.GetTemplate(static_cast<int>(t));
        if (aTemplate.TemplateName != aTemplateName) continue;
        // A custom template holding only the "add a custom profile" entry is never chosen.
        if (OnlyPlaceholder(aTemplate) && aTemplate.Contexts.Count() > 0) break;
        TZELEncoderContext* chosen = FirstProfile(aTemplate);
        for (std::size_t c = 0; c < aTemplate.Contexts.Count(); ++c) {
            TZELEncoderContext* profile = aTemplate.Contexts.GetContext(static_cast<int>(c));
            if (profile->ContextName().find("720p") != std::string::npos) {
                chosen = profile;
                break;
            }
        }
        SelectTemplateAndProfile(&aTemplate, chosen);
    }
    // The fallback takes the first template of an allowed mode that has more than the placeholder
    // entry. If there is none, the selection stays null.
    for (std::size_t t = 0; t < FEncoderTemplates.Count() && !FSelectedTemplate; ++t) {
        TZELEncoderTemplate& aTemplate = *FEncoderTemplates.GetTemplate(static_cast<int>(t));
        if (FAllowedSoftwareModes.Contains(aTemplate.SoftwareMode) && !OnlyPlaceholder(aTemplate))
            SelectTemplateAndProfile(&aTemplate, FirstProfile(aTemplate));
    }
    UpdateCheckMarks();
}

// Names are compared without the CUDA ending, so "HD - CUDA" finds "HD". A selected template
// limits the search to its own profiles; otherwise the first match in any template selects both.
// An unknown name leaves the selection as it was, and among equal names the first wins.
void TZELEncoderProfileSelector::SetSelectedContext(const std::string& aContextName) {
    const std::string wanted = WithoutCudaSuffix(aContextName);
    const auto named = [&wanted](const TZELEncoderTemplate& aTemplate) -> TZELEncoderContext* {
        for (std::size_t c = 0; c < aTemplate.Contexts.Count(); ++c) {
            TZELEncoderContext* profile = aTemplate.Contexts.GetContext(static_cast<int>(c));
            if (WithoutCudaSuffix(profile->ContextName()) == wanted) return profile;
        }
        return nullptr;
    };
    if (FSelectedContext && WithoutCudaSuffix(FSelectedContext->ContextName()) == wanted) {
        UpdateCheckMarks();
        return;
    }
    if (FSelectedTemplate) {
        if (TZELEncoderContext* profile = named(*FSelectedTemplate)) FSelectedContext = profile;
    } else {
        for (std::size_t t = 0; t < FEncoderTemplates.Count(); ++t) {
            TZELEncoderTemplate& aTemplate = *FEncoderTemplates.GetTemplate(static_cast<int>(t));
            if (TZELEncoderContext* profile = named(aTemplate)) {
                SelectTemplateAndProfile(&aTemplate, profile);
                break;
            }
        }
    }
    UpdateCheckMarks();
}

// Takes the form GetSelectedProfile() gives, "Template@Profile", split at the first '@'. Text
// without one is a profile name, looked up in the selected template if there is one.
// OnProfileChange is called even when nothing matched.
void TZELEncoderProfileSelector::SetSelectedProfile(const std::string& Item) {
    const std::size_t at = Item.find('@');
    if (at != std::string::npos) {
        SetSelectedTemplate(Item.substr(0, at));
        SetSelectedContext(Item.substr(at + 1));
    } else {
        SetSelectedContext(Item);
    }
    if (OnProfileChange) OnProfileChange(nullptr);
    update();
}

std::string TZELEncoderProfileSelector::GetSelectedProfile() const {
    if (!FSelectedTemplate) return {};
    if (!FSelectedContext) return FSelectedTemplate->TemplateName;
    return Format("%s@%s", FSelectedTemplate->TemplateName, FSelectedContext->ContextName());
}

// With nothing selected the first template is answered, whatever its mode; the stored selection
// stays null, so GetSelectedProfile() still answers an empty text.
TZELEncoderTemplate* TZELEncoderProfileSelector::SelectedTemplate() const {
    return FSelectedTemplate ? FSelectedTemplate : FEncoderTemplates.First();
}

TZELEncoderContext* TZELEncoderProfileSelector::SelectedContext() const {
    // Falls back on the template that SelectedTemplate() answers, so the two results belong
    // together.
    if (FSelectedContext) return FSelectedContext;
    const TZELEncoderTemplate* aTemplate = SelectedTemplate();
    return aTemplate ? FirstProfile(*aTemplate) : nullptr;
}

void TZELEncoderProfileSelector::UpdateCheckMarks() {
    const std::function<void(QMenu&)> mark = [&](QMenu& menu) {
        for (QAction* action : menu.actions()) {
            if (const auto* item = dynamic_cast<TEncoderProfileMenuItem*>(action))
                action->setChecked(
                    (item->TemplateData() && item->TemplateData() == FSelectedTemplate) ||
                    (item->ProfileData() && item->ProfileData() == FSelectedContext));
            if (QMenu* submenu = action->menu()) mark(*submenu);
        }
    };
    mark(*FDropDownMenu);
}

} // namespace pelvor
