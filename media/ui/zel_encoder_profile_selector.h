// A panel that shows the selected encoder template and profile and, when clicked, drops down
// a menu of the templates and their profiles (submenus when both are shown). Custom profiles
// are created, edited and deleted through the application's dialog (OnProfileUpdateRequested)
// and stored as XML files in CustomProfilesFolder().
#pragma once

#include <QColor>
#include <QIcon>
#include <QList>
#include <QPixmap>
#include <QWidget>
#include <functional>
#include <string>

#include "media/conversion/encoder_templates.h"
#include "media/ui/encoder_profile_menu_item.h"

namespace pelvor {

enum E_ContextUpdateType { UT_Create, UT_Update, UT_Delete };

// The dialog's answer goes into aResult; it may edit the profile it is given.
using TOnContextUpdateRequestedEvent = std::function<void(
    E_ContextUpdateType aUpdateType, TZELEncoderContext*& aContext, bool& aResult)>;
// The item chosen, or none when the selection changed otherwise.
using TProfileNotifyEvent = std::function<void(TEncoderProfileMenuItem* Sender)>;

// The font size the selector's face uses in `area`: the largest (at most 18 points) at which
// `single` (the names on one line) fits, or, when larger, at which the template's name and
// `profileLine` fit as two lines.
struct FittedText {
    int size;
    bool twoLines;
};
FittedText FitSelectorText(const QFont& base, const QRect& area, const QString& templateName,
                           const QString& single, const QString& profileLine);

class TZELEncoderProfileSelector : public QWidget {
public:
    // The name of the custom template's name, before translation.
    static constexpr const char* kCustomTemplateName = "Custom profiles";

    explicit TZELEncoderProfileSelector(QWidget* parent = nullptr);
    ~TZELEncoderProfileSelector() override;

    // The templates shown; the owner adds them, then calls BuildItems.
    TZELEncoderTemplateCollection& EncoderTemplates() { return FEncoderTemplates; }

    bool ShowTemplates = true;
    bool ShowContexts = true;

    E_SoftwareModes AllowedSoftwareModes() const { return FAllowedSoftwareModes; }
    // With Sm_User, the custom template is made (once) with the profiles of
    // CustomProfilesFolder(); the menu is rebuilt.
    void SetAllowedSoftwareModes(E_SoftwareModes modes);

    bool CudaEncoderEnabled() const { return FCudaEncoderEnabled; }
    void SetCudaEncoderEnabled(bool enabled);

    // Icons of templates and profiles by their ImageIndex (borrowed; none for no icons).
    void SetImageList(const QList<QIcon>* images);

    QColor ColorTo() const { return FColorTo; }
    void SetColorTo(const QColor& colour);
    QColor ItemColorFrom() const { return FItemColorFrom; }
    void SetItemColorFrom(const QColor& colour);
    QColor ItemColorTo() const { return FItemColorTo; }
    void SetItemColorTo(const QColor& colour);
    const QPixmap& BackgroundImage() const { return FBackgroundImage; }
    void SetBackgroundImage(const QPixmap& image) { FBackgroundImage = image; }
    const QPixmap& ComboImage() const { return FComboImage; }
    void SetComboImage(const QPixmap& image) { FComboImage = image; }

    TProfileNotifyEvent OnProfileChange;
    TProfileNotifyEvent OnProfileFocused; // never raised
    TOnContextUpdateRequestedEvent OnProfileUpdateRequested;

    TEncoderProfileMenu& DropDownMenu() { return *FDropDownMenu; }
    // The template made for the custom profiles, when there is one.
    TZELEncoderTemplate* CustomTemplate() const { return FCustomTemplate; }

    // Fills the menu from the templates; true when it holds items.
    bool BuildItems();

    // "template@profile", or a profile name alone; raises OnProfileChange without a sender.
    void SetSelectedProfile(const std::string& Item);
    void SetSelectedTemplate(const std::string& aTemplateName);
    // Names are compared without their " - CUDA".
    void SetSelectedContext(const std::string& aContextName);
    // "template@profile", the template's name alone without a profile, empty without either.
    std::string GetSelectedProfile() const;
    // The selected template, else the first; none without templates.
    TZELEncoderTemplate* SelectedTemplate() const;
    // The selected profile, else the first of SelectedTemplate() (never the "add a custom
    // profile" entry); none without one.
    TZELEncoderContext* SelectedContext() const;

    // What a click on the item does, at `release` in its menu (none for a keyboard choice).
    void ItemClicked(TEncoderProfileMenuItem& item, std::optional<QPoint> release);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    // Selects what the item stands for, or runs the update it asks for; true when it
    // selected.
    bool HandleClick(TEncoderProfileMenuItem& item, std::optional<QPoint> release);
    bool AnyTopLevelItemVisible() const;
    void AddItem(TEncoderProfileMenuItem* item, QMenu& menu);
    QIcon IconOf(std::int32_t imageIndex) const;
    void UpdateCheckMarks();
    void SelectTemplateAndProfile(TZELEncoderTemplate* aTemplate, TZELEncoderContext* profile);
    void RequestUpdate(E_ContextUpdateType type, TZELEncoderContext* profile);
    bool CreateCustomProfile();
    bool UpdateCustomProfile(TZELEncoderContext& profile);
    bool DeleteProfile(TZELEncoderContext& profile);
    void ReloadCustomProfiles();
    void DiscardOldItems();

    TZELEncoderTemplateCollection FEncoderTemplates;
    TEncoderProfileMenu* FDropDownMenu;
    QColor FItemColorTo, FItemColorFrom, FColorTo;
    TEncoderProfileMenuItem* FSelectedItem = nullptr;
    TZELEncoderContext* FSelectedContext = nullptr;
    TZELEncoderTemplate* FSelectedTemplate = nullptr;
    TZELEncoderTemplate* FCustomTemplate = nullptr;
    E_SoftwareModes FAllowedSoftwareModes;
    const QList<QIcon>* FImageList = nullptr;
    bool FCudaEncoderEnabled = false;
    QPixmap FBackgroundImage, FComboImage;
};

} // namespace pelvor
