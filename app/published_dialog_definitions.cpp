/*
 * Gives access to dialog definitions by property name, line number and item index, for callers
 * that do not know the concrete types. The collection wrapper hands out a wrapper for one
 * definition, which offers its caption as text and its HTML text as a nested string list. The
 * wrappers hold references, not copies, so a write changes the definition at once, and the wrapped
 * collection must outlive them.
 */
#include "app/published_dialog_definitions.h"

#include "foundation/declared_properties.h"

namespace pelvor {
namespace {

// String lists and collections publish no properties of their own.
class TPublishedContainer : public IPublishedObject {
public:
    // Each property request gets the answer for an unknown name: no kind, an empty value, no
    // object, and a refused write. Derived wrappers add only their lines or items.
    std::vector<std::string> PropertyNames() const override { return {}; }
    std::optional<TTypeKind> PropertyKind(std::string_view) const override { return {}; }
    TPublishedValue GetValue(std::string_view) const override { return {}; }
    bool SetValue(std::string_view, const TPublishedValue&) override { return false; }
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view) override { return {}; }
};

class TPublishedLines : public TPublishedContainer {
public:
    explicit TPublishedLines(std::vector<std::string>& lines) : FLines(lines) {}

    TObjectKind ObjectKind() const override { return TObjectKind::StringList; }
    std::vector<std::string> Lines() const override { return FLines; }
    void SetLines(const std::vector<std::string>& lines) override { FLines = lines; }
    // Replaces an existing line and never appends: with three lines, index 3 is refused. SetLines
    // is the way to change the number of lines.
    bool SetLine(std::size_t index, std::string_view text) override {
        if (index >= FLines.size()) return false;
        FLines[index] = std::string(text);
        return true;
    }

private:
    std::vector<std::string>& FLines;
};

class TPublishedDefinition : public IPublishedObject {
public:
    explicit TPublishedDefinition(TZELDialogsBody& body) : FBody(body) {}

    std::vector<std::string> PropertyNames() const override { return {"Caption", "HTMLText"}; }
    std::optional<TTypeKind> PropertyKind(std::string_view name) const override {
        if (SamePropertyName(name, "Caption")) return TTypeKind::UnicodeString;
        // The Class kind sends the caller to ObjectValue; GetValue returns an empty value for this
        // name.
        if (SamePropertyName(name, "HTMLText")) return TTypeKind::Class;
        return std::nullopt;
    }
    TPublishedValue GetValue(std::string_view name) const override {
        if (SamePropertyName(name, "Caption")) return FBody.Caption;
        return {};
    }
    bool SetValue(std::string_view name, const TPublishedValue& value) override {
        // Yields null when the value holds anything but a string, so a number is refused, not
        // converted, and the caption stays unchanged.
        const auto* text = std::get_if<std::string>(&value);
        if (!text || !SamePropertyName(name, "Caption")) return false;
        FBody.Caption = *text;
        return true;
    }
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view name) override {
        if (!SamePropertyName(name, "HTMLText")) return nullptr;
        // Each call makes a new wrapper that the caller owns, but all of them edit the same lines.
        return std::make_unique<TPublishedLines>(FBody.HTMLText);
    }

private:
    TZELDialogsBody& FBody;
};

class TPublishedDefinitions : public TPublishedContainer {
public:
    explicit TPublishedDefinitions(TZELDialogsBodyCollection& dialogs) : FDialogs(dialogs) {}

    TObjectKind ObjectKind() const override { return TObjectKind::Collection; }
    std::size_t ItemCount() const override { return FDialogs.Count(); }
    // The wrapper is made on request and owned by the caller. With two dialogs, indexes 0 and 1
    // give one and index 2 gives null.
    std::unique_ptr<IPublishedObject> Item(std::size_t index) override {
        if (index >= FDialogs.Count()) return nullptr;
        return std::make_unique<TPublishedDefinition>(FDialogs.Items(index));
    }

private:
    TZELDialogsBodyCollection& FDialogs;
};

} // namespace

std::unique_ptr<IPublishedObject> PublishedDialogDefinitions(TZELDialogsBodyCollection& dialogs) {
    return std::make_unique<TPublishedDefinitions>(dialogs);
}

} // namespace pelvor
