// The dialog manager: one list of question definitions keyed by text, shown one at a time
// in one shared modal form, with answers the user asked to keep remembered in the current
// user's hive under "<ApplicationRegistryPath>\ZELDialogs\" (one decimal text per key, "-1"
// for none). The form is the window toolkit's (IGenericDialogForm); the manager holds no
// window, so it runs headless in tests with a scripted form.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/dialog_definitions.h"
#include "foundation/colour_values.h"

namespace pelvor {

struct TDialogFont {
    std::string Name;
    int Height = 0; // negative: the character height in pixels
    TColor Color = clNone;
};

enum TPosition : std::uint8_t {
    poDesigned,
    poDefault,
    poDefaultPosOnly,
    poDefaultSizeOnly,
    poScreenCenter,
    poDesktopCenter,
    poMainFormCenter,
    poOwnerFormCenter,
};

struct TDialogMarging {
    int Left = 3, Right = 3, Top = 3, Bottom = 3;
};

// Icons of custom dialogs: encoded pictures (PNG), all Width x Height.
struct TDialogImageList {
    int Width = 16, Height = 16;
    std::vector<std::vector<std::uint8_t>> Images;
};

enum TBackgroundType : std::uint8_t { btImage, btSolid };

// What a showing gives back.
struct TDialogFormResult {
    int Answer = 0;
    std::string EditResult;
    int RadioResult = 0;
    bool CheckBoxChecked = false;
};

class TCustomZELDialogManager;

// Whether a showing's edit text and radio choice count: not for none, Cancel or No.
bool CollectsFormResults(int Answer);

// The shared form: lays itself out for one definition with the manager's look, shows
// modally and answers. Edit and radio results are collected only for answers other than
// 0, 2 and 7.
class IGenericDialogForm {
public:
    virtual ~IGenericDialogForm() = default;
    virtual bool Showing() const = 0;
    virtual TDialogFormResult Execute(const TCustomZELDialogManager& Manager,
                                      TZELDialogsBody& Body) = 0;
};

class TCustomZELDialogManager {
public:
    // Holds the built-in "regKeyTip" definition. `Form` may be null: every definition that
    // would be shown then answers 0.
    explicit TCustomZELDialogManager(IGenericDialogForm* Form = nullptr);
    virtual ~TCustomZELDialogManager() = default;

    void SetForm(IGenericDialogForm* Form) { FForm = Form; }

    std::string ApplicationRegistryPath;
    TZELDialogsBodyCollection Dialogs;
    TDialogFont Font;
    TPosition Position = poMainFormCenter;
    TColor ColorInsde = clNone;
    TColor ColorOutside = clNone;
    TColor ColorSplitter = clNone;
    bool AllignHtmlWithMargins = false;
    TDialogMarging DialogHtmlMarging;

    // Not owned: a list freed by its owner is forgotten.
    void SetImages(const std::shared_ptr<TDialogImageList>& Images) { FImages = Images; }
    std::shared_ptr<TDialogImageList> Images() const { return FImages.lock(); }

    // Setting a picture (encoded bytes) switches to btImage, clearing it to btSolid. Showing
    // a dialog does not use them.
    void SetBackgroundImage(std::vector<std::uint8_t> Picture);
    const std::vector<std::uint8_t>& BackgroundImage() const { return FBackgroundImage; }
    TBackgroundType BackgroundType() const { return FBackgroundType; }

    // Shows the definition of `RegKey`; `Msg` (HTML lines) null for none. A known key takes
    // the given parts in turn (message, then caption, then a type other than mtCustom, then a
    // non-empty button set with a default other than mbIgnore); an unknown key without a
    // caption or a message answers 0, else a definition is added from the arguments.
    int Display(const std::string& RegKey, const std::vector<std::string>* Msg,
                const std::string& Caption, TMsgDlgType DlgType, TMsgDlgButtons Buttons,
                TMsgDlgBtn DefaultButton);
    // The same with the message as one text, split into lines at CR and LF outside quotes,
    // empty lines dropped; an empty text is no message.
    int Display(const std::string& RegKey, const std::string& Msg, const std::string& Caption,
                TMsgDlgType DlgType, TMsgDlgButtons Buttons, TMsgDlgBtn DefaultButton);
    // The remembered answer, or the answer of the form. -1 without a registry path or for an
    // index past the list; 3 while the form is already showing.
    int ShowDefinition(std::size_t Index);
    // Writes "-1" over every remembered answer of a definition.
    void ResetRegistry();
    std::string getDlgText(int Index) const;

    // "<ApplicationRegistryPath>\ZELDialogs\".
    std::string AnswersKey() const;

private:
    IGenericDialogForm* FForm;
    std::weak_ptr<TDialogImageList> FImages;
    std::vector<std::uint8_t> FBackgroundImage;
    TBackgroundType FBackgroundType = btSolid;

    TDialogFormResult Show(TZELDialogsBody& Body);
};

class TZELDialogManager : public TCustomZELDialogManager {
public:
    using TCustomZELDialogManager::TCustomZELDialogManager;
};

// A message text split into HTML lines at CR and LF (not inside single or double quotes),
// empty lines dropped.
std::vector<std::string> SplitDialogMessage(const std::string& Msg);

// The remembered answer a stored text holds: a decimal integer other than -1.
std::optional<int> RememberedAnswer(const std::optional<std::string>& Stored);

} // namespace pelvor
