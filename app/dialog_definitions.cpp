/*
 * Turns a definition's type, caption and button overrides into the texts a dialog shows, and keeps
 * the owned list of definitions. The button lookups index one constant table, while the collection
 * finds a definition by a linear search on its key, which Add also uses to choose a free one.
 */
#include "app/dialog_definitions.h"

#include <algorithm>

#include "app/user_prompt.h"

namespace pelvor {
namespace {

// Rows must stay in the order of TMsgDlgBtn: the lookups use the button's value as the index and
// do not compare the Button field.
constexpr TDialogButtonInfo kButtons[kMsgDlgBtnCount] = {
    {mbYes, mrYes, "Yes", "Yes"},
    {mbNo, mrNo, "No", "No"},
    {mbOK, mrOk, "OK", "OK"},
    {mbCancel, mrCancel, "Cancel", "Cancel"},
    {mbAbort, mrAbort, "Abort", "Abort"},
    {mbRetry, mrRetry, "Retry", "Retry"},
    {mbIgnore, mrIgnore, "Ignore", "Ignore"},
    {mbAll, mrAll, "All", "All"},
    {mbNoToAll, mrNoToAll, "No to All", "No to all"},
    {mbYesToAll, mrYesToAll, "Yes to All", "Yes to all"},
    {mbHelp, mrNone, "Help", "Help"},
    {mbClose, mrClose, "Close", "Close"},
};

bool IsTypeCaption(const std::string& caption) {
    return caption == "Error" || caption == "Warning" || caption == "Information" ||
           caption == "Confirmation";
}

} // namespace

const TDialogButtonInfo& DialogButtonInfo(TMsgDlgBtn button) {
    return kButtons[button];
}

int DefaultButtonAnswer(std::uint8_t defaultButton) {
    return defaultButton < kMsgDlgBtnCount ? kButtons[defaultButton].Answer : 0;
}

std::string DialogTypeCaption(TMsgDlgType type) {
    switch (type) {
    case mtWarning:
        return "Warning";
    case mtError:
        return "Error";
    case mtInformation:
        return "Information";
    case mtConfirmation:
        return "Confirmation";
    case mtCustom:
        break;
    }
    return {};
}

const std::string& TDlgButtonsOverride::Text(TMsgDlgBtn button) {
    std::string& text = FTexts[button];
    // The default is written into the slot itself, so setting an empty text brings it back at the
    // next read.
    if (text.empty()) text = kButtons[button].OverrideDefault;
    return text;
}

void TZELDialogsBody::SetDialogType(TMsgDlgType type) {
    if (type == FDialogType) return;
    FDialogType = type;
    // Going from mtInformation to mtWarning turns "Information" into "Warning" but leaves a
    // caption such as "Delete?" alone.
    if (Caption.empty() || IsTypeCaption(Caption)) Caption = DialogTypeCaption(type);
}

std::string DialogFormCaption(const TZELDialogsBody& body, const std::string& applicationTitle) {
    if (body.Caption != "$APP_NAME") return body.Caption;
    if (!applicationTitle.empty()) return applicationTitle;
    return body.DialogType() == mtCustom ? "Dialog" : DialogTypeCaption(body.DialogType());
}

TZELDialogsBody& TZELDialogsBodyCollection::Add() {
    auto body = std::make_unique<TZELDialogsBody>();
    // With three definitions the search starts at regKey3 and moves on to regKey4 when that is
    // taken.
    for (std::size_t number = FItems.size();; ++number) {
        const std::string key = "regKey" + std::to_string(number);
        if (IndexOfRegKey(key) < 0) {
            body->RegKey = key;
            break;
        }
    }
    FItems.push_back(std::move(body));
    // Each definition is its own heap object, so this reference outlives growth of the list,
    // though not Clear.
    return *FItems.back();
}

TZELDialogsBody* TZELDialogsBodyCollection::GetItemByRegKey(const std::string& regKey) {
    const int index = IndexOfRegKey(regKey);
    return index < 0 ? nullptr : FItems[static_cast<std::size_t>(index)].get();
}

int TZELDialogsBodyCollection::IndexOfRegKey(const std::string& regKey) const {
    const auto found = std::find_if(FItems.begin(), FItems.end(),
                                    [&](const auto& item) { return item->RegKey == regKey; });
    return found == FItems.end() ? -1 : static_cast<int>(found - FItems.begin());
}

void TZELDialogsBodyCollection::AssignTo(TZELDialogsBodyCollection& other) const {
    // The target is cleared before copying, so assigning a list to itself would otherwise lose
    // every definition.
    if (&other == this) return;
    other.FItems.clear();
    for (const auto& item : FItems)
        other.FItems.push_back(std::make_unique<TZELDialogsBody>(*item));
}

} // namespace pelvor
