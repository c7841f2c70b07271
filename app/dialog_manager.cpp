/*
 * Answers a question either from the registry or by showing the shared form. Both Display
 * overloads first bring the definition up to date and then hand its index to ShowDefinition, which
 * looks for a remembered answer, runs the form if there is none, copies the results into the
 * definition and writes the answer back when the user ticked the box. The definitions are shared
 * state: texts, choices and defaults changed by one showing are what the next one starts from.
 */
#include "app/dialog_manager.h"

#include "app/user_prompt.h"
#include "foundation/property_value_text.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

constexpr const char* kTipKey = "regKeyTip";

} // namespace

bool CollectsFormResults(int answer) {
    return answer != mrNone && answer != mrCancel && answer != mrNo;
}

TCustomZELDialogManager::TCustomZELDialogManager(IGenericDialogForm* form) : FForm(form) {
    // Add first gives the tip an automatic key, which is replaced at once by the fixed one that
    // ShowDefinition looks up.
    TZELDialogsBody& tip = Dialogs.Add();
    tip.RegKey = kTipKey;
    tip.Caption = "Tip";
    tip.HTMLText = {"You just disabled a dialog.<br>",
                    "Your previous answer will be aplyed on all similar dialogs.<br>"};
    tip.Buttons = {mbOK};
    tip.DefaultButton = mbOK;
}

void TCustomZELDialogManager::SetBackgroundImage(std::vector<std::uint8_t> picture) {
    FBackgroundImage = std::move(picture);
    FBackgroundType = FBackgroundImage.empty() ? btSolid : btImage;
}

std::string TCustomZELDialogManager::AnswersKey() const {
    return ApplicationRegistryPath + "\\ZELDialogs\\";
}

int TCustomZELDialogManager::Display(const std::string& regKey, const std::vector<std::string>* msg,
                                     const std::string& caption, TMsgDlgType dlgType,
                                     TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    const int index = Dialogs.IndexOfRegKey(regKey);
    if (index < 0) {
        if (caption.empty() || !msg) return 0;
        TZELDialogsBody& body = Dialogs.Add();
        body.Caption = caption;
        body.HTMLText = *msg;
        body.RegKey = regKey;
        body.Buttons = buttons;
        body.DefaultButton = defaultButton;
        // The type is stored without retitling, since SetDialogType would turn a given caption of
        // "Warning" into "Error" for mtError.
        body.StoreDialogType(dlgType);
        return ShowDefinition(Dialogs.Count() - 1);
    }
    TZELDialogsBody& body = Dialogs.Items(static_cast<std::size_t>(index));
    // mtCustom and mbIgnore keep what is stored; each part is taken only with the ones
    // before it.
    if (msg) {
        body.HTMLText = *msg;
        if (!caption.empty()) {
            body.Caption = caption;
            if (dlgType != mtCustom) {
                // Runs after the caption is set, so a type caption just passed in is replaced when
                // the type changes, while any other text stays.
                body.SetDialogType(dlgType);
                if (!buttons.Empty()) {
                    body.Buttons = buttons;
                    if (defaultButton != mbIgnore) body.DefaultButton = defaultButton;
                }
            }
        }
    }
    return ShowDefinition(static_cast<std::size_t>(index));
}

int TCustomZELDialogManager::Display(const std::string& regKey, const std::string& msg,
                                     const std::string& caption, TMsgDlgType dlgType,
                                     TMsgDlgButtons buttons, TMsgDlgBtn defaultButton) {
    if (msg.empty()) return Display(regKey, nullptr, caption, dlgType, buttons, defaultButton);
    const std::vector<std::string> lines = SplitDialogMessage(msg);
    // A text of line breaks alone gives an empty list, not a null one, so it clears the stored
    // message of a known key.
    return Display(regKey, &lines, caption, dlgType, buttons, defaultButton);
}

int TCustomZELDialogManager::ShowDefinition(std::size_t index) {
    if (ApplicationRegistryPath.empty() || index >= Dialogs.Count()) return -1;
    TZELDialogsBody& body = Dialogs.Items(index);
    // This changes the definition for good: with Yes and No offered, a default of mbOK becomes 255
    // and no button is preselected by it.
    if (!body.Buttons.Has(body.DefaultButton)) body.DefaultButton = kNoDefaultButton;

    // A key that cannot be opened is neither consulted nor written; the question is asked.
    platform::TRegistry registry;
    const bool opened = registry.OpenKey(AnswersKey(), true);
    if (opened) {
        if (const std::optional<int> stored = RememberedAnswer(registry.ReadString(body.RegKey))) {
            if (!body.DlgRadioGroup.Shows()) return *stored;
            body.DlgRadioGroup.ChoiceIndex = *stored;
            return mrOk;
        }
    }
    // Tested only after the registry, so a remembered answer is still given while another dialog
    // is open.
    if (FForm && FForm->Showing()) return mrAbort;

    const TDialogFormResult result = Show(body);
    const int answer = result.Answer;
    // A No carries nothing back: the definition stays as it was.
    if (CollectsFormResults(answer)) {
        if (body.DlgEdit.Visible) body.DlgEdit.Text = result.EditResult;
        if (body.DlgRadioGroup.Shows()) body.DlgRadioGroup.ChoiceIndex = result.RadioResult;
    }
    const bool remember = answer != mrNone && answer != mrCancel && body.DlgCheckBox.Visible &&
                          result.CheckBoxChecked;
    if (!remember || !opened) return answer;
    // A remembered radio group replays as OK with its choice, so a No is not remembered.
    if (body.DlgRadioGroup.Shows()) {
        if (answer == mrNo) return answer;
        registry.WriteString(body.RegKey, std::to_string(body.DlgRadioGroup.ChoiceIndex));
    } else {
        registry.WriteString(body.RegKey, std::to_string(answer));
    }
    // The tip says the answer is kept from now on; it is not when it could not be written.
    if (!registry.CloseKey()) return answer;
    // Without this test, remembering the tip's own answer would show the tip again. The tip's
    // answer is dropped; the caller gets the one to its own question.
    if (body.RegKey != kTipKey) {
        const int tip = Dialogs.IndexOfRegKey(kTipKey);
        if (tip >= 0) ShowDefinition(static_cast<std::size_t>(tip));
    }
    return answer;
}

TDialogFormResult TCustomZELDialogManager::Show(TZELDialogsBody& body) {
    // The empty result has answer 0 and an unticked box, so nothing is copied back or remembered.
    if (!FForm) return {};
    return FForm->Execute(*this, body);
}

void TCustomZELDialogManager::ResetRegistry() {
    platform::TRegistry registry;
    if (!registry.OpenKey(AnswersKey(), true)) return;
    for (std::size_t i = 0; i < Dialogs.Count(); ++i) {
        const std::string& key = Dialogs.Items(i).RegKey;
        // Only values already there are overwritten, and RememberedAnswer reads "-1" as none. The
        // tip is in the list too, so it can appear again.
        if (registry.ValueExists(key)) registry.WriteString(key, "-1");
    }
    registry.CloseKey();
}

std::string TCustomZELDialogManager::getDlgText(int index) const {
    if (index < 0 || static_cast<std::size_t>(index) >= Dialogs.Count()) return {};
    return Dialogs.Items(static_cast<std::size_t>(index)).DlgEdit.Text;
}

std::vector<std::string> SplitDialogMessage(const std::string& msg) {
    std::vector<std::string> lines;
    std::string line;
    char quote = 0;
    const auto endLine = [&] {
        if (!line.empty()) lines.push_back(line);
        line.clear();
    };
    for (const char c : msg) {
        // For CR LF the CR ends the line and the LF ends an empty one, which is dropped. A break
        // inside a quoted attribute stays part of its line.
        if (quote == 0 && (c == '\r' || c == '\n')) {
            endLine();
            continue;
        }
        if (c == '"' || c == '\'') {
            // Only the same kind of quote closes one, so an apostrophe within double quotes is
            // plain text. The quote character itself is kept in the line.
            if (quote == 0)
                quote = c;
            else if (quote == c)
                quote = 0;
        }
        line += c;
    }
    // The last line usually has no break after it and would be lost without this call.
    endLine();
    return lines;
}

std::optional<int> RememberedAnswer(const std::optional<std::string>& stored) {
    if (!stored) return std::nullopt;
    // Only a decimal integer counts; anything else is as good as no remembered answer.
    const std::optional<std::int32_t> value = TextToInt32(*stored);
    if (!value || *value == -1) return std::nullopt;
    return *value;
}

} // namespace pelvor
