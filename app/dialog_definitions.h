// The definitions of the application's own questions: what a dialog says, which answer
// buttons it offers, and the optional parts (remember box, edit box, radio group, count-down,
// action button). The dialog manager (dialog_manager.h) shows them and remembers answers.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

namespace pelvor {

// The answer buttons; a button's bit in a TMsgDlgButtons set is its position here.
enum TMsgDlgBtn : std::uint8_t {
    mbYes,
    mbNo,
    mbOK,
    mbCancel,
    mbAbort,
    mbRetry,
    mbIgnore,
    mbAll,
    mbNoToAll,
    mbYesToAll,
    mbHelp,
    mbClose,
};
constexpr std::size_t kMsgDlgBtnCount = 12;
// The stored default button that means "no default button".
constexpr std::uint8_t kNoDefaultButton = 255;

class TMsgDlgButtons {
public:
    constexpr TMsgDlgButtons() = default;
    constexpr TMsgDlgButtons(std::initializer_list<TMsgDlgBtn> buttons) {
        for (const TMsgDlgBtn b : buttons)
            FBits |= Bit(b);
    }
    static constexpr TMsgDlgButtons FromBits(std::uint16_t bits) {
        TMsgDlgButtons set;
        set.FBits = bits;
        return set;
    }
    // False for kNoDefaultButton and every other value that names no button.
    constexpr bool Has(std::uint8_t button) const {
        return button < kMsgDlgBtnCount && (FBits & Bit(button)) != 0;
    }
    constexpr bool Empty() const { return FBits == 0; }
    constexpr std::uint16_t Bits() const { return FBits; }
    constexpr bool operator==(const TMsgDlgButtons&) const = default;

private:
    static constexpr std::uint16_t Bit(std::uint8_t b) {
        return static_cast<std::uint16_t>(1u << b);
    }
    std::uint16_t FBits = 0;
};

enum TMsgDlgType : std::uint8_t { mtWarning, mtError, mtInformation, mtConfirmation, mtCustom };

// What each answer button answers, its caption when nothing overrides it, and its caption on
// the form before a definition is shown.
struct TDialogButtonInfo {
    TMsgDlgBtn Button;
    int Answer;
    const char* OverrideDefault;
    const char* FormCaption;
};
const TDialogButtonInfo& DialogButtonInfo(TMsgDlgBtn Button);
// The answer of a stored default button; 0 for Help and for no default button.
int DefaultButtonAnswer(std::uint8_t DefaultButton);

// The caption a type gives a definition whose caption is empty or a type caption; mtCustom
// gives the application's component name, which is empty here.
std::string DialogTypeCaption(TMsgDlgType Type);

struct TDisplayDlgCheckBox {
    std::string Text = "Do not show this dialog again.";
    bool Checked = false;
    bool Visible = true;
    std::string Hint;
};

struct TDlgEdit {
    std::string Text;
    bool Visible = false;
};

struct TDlgRadioGroup {
    std::vector<std::string> Lines;
    int ChoiceIndex = 0;
    bool Visible = false;
    std::string Caption;
    // Only a visible group with lines is shown (and gives a choice).
    bool Shows() const { return Visible && !Lines.empty(); }
};

struct TDlgCountDown {
    bool Activate = false;
    std::string Text;
    int Time = 20; // seconds
};

// Captions replacing the buttons' own; an empty one reads as the button's default caption,
// which it then keeps.
class TDlgButtonsOverride {
public:
    const std::string& Text(TMsgDlgBtn Button);
    void SetText(TMsgDlgBtn Button, std::string Text) { FTexts[Button] = std::move(Text); }

private:
    std::array<std::string, kMsgDlgBtnCount> FTexts;
};

struct TDlgActionButton {
    std::string Caption;
    bool Visible = false;
    std::function<void()> Onclick;
};

// One question. Copies are whole copies (every part included).
struct TZELDialogsBody {
    std::string Caption = "Information";
    TMsgDlgButtons Buttons;
    std::uint8_t DefaultButton = mbYes; // a TMsgDlgBtn, or kNoDefaultButton
    TDisplayDlgCheckBox DlgCheckBox;
    bool DisplaySystemCloseButton = true;
    TDlgEdit DlgEdit;
    std::string RegKey;
    std::vector<std::string> HTMLText;
    TDlgRadioGroup DlgRadioGroup;
    TDlgCountDown DlgCountDown;
    int ImageIndex = -1;
    TDlgButtonsOverride ButtonsTexOverride;
    TDlgActionButton DlgActionBtn;

    TMsgDlgType DialogType() const { return FDialogType; }
    // A different type also retitles a definition whose caption is empty or a type caption.
    void SetDialogType(TMsgDlgType Type);
    // The type as given, the caption untouched.
    void StoreDialogType(TMsgDlgType Type) { FDialogType = Type; }

private:
    TMsgDlgType FDialogType = mtInformation;
};

// The form's title for a definition: its caption, except "$APP_NAME", which stands for the
// application's title, else the type's caption ("Dialog" for mtCustom).
std::string DialogFormCaption(const TZELDialogsBody& Body, const std::string& ApplicationTitle);

// The owned list of definitions.
class TZELDialogsBodyCollection {
public:
    // A new definition keyed "regKey<n>", n the first number from the count up that no
    // other definition uses.
    TZELDialogsBody& Add();
    std::size_t Count() const { return FItems.size(); }
    TZELDialogsBody& Items(std::size_t Index) { return *FItems.at(Index); }
    const TZELDialogsBody& Items(std::size_t Index) const { return *FItems.at(Index); }
    void SetItems(std::size_t Index, const TZELDialogsBody& Body) { *FItems.at(Index) = Body; }
    TZELDialogsBody* Last() { return FItems.empty() ? nullptr : FItems.back().get(); }
    // The first definition with exactly this key (case counts); null when none has it.
    TZELDialogsBody* GetItemByRegKey(const std::string& RegKey);
    // The index of GetItemByRegKey's definition; -1 when none has the key.
    int IndexOfRegKey(const std::string& RegKey) const;
    void Clear() { FItems.clear(); }
    // Replaces the other collection's definitions with copies of these.
    void AssignTo(TZELDialogsBodyCollection& Other) const;

private:
    std::vector<std::unique_ptr<TZELDialogsBody>> FItems;
};

} // namespace pelvor
