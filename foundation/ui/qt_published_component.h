// A QObject seen through the published properties the localisation rules and the settings'
// form binding know (published_component.h). Qt's own properties are mapped onto those
// names by the class of the object:
//
//   Caption    button, label (plain text), action text; group box, menu, window title
//   Hint       tool tip                      HTMLText  the text of a rich-text label
//   Items      combo box and list items      Lines     the lines of a plain or rich text edit
//   Font       the widget's font, as Charset=..|Name=..|Size=..|Style=.. (Charset, Color,
//              Orientation, Pitch and Quality are kept for the text form and ignored)
//   ParentFont false once the widget has a font of its own
//   ItemIndex  combo box index, list row     Text      line edit, editable combo box text
//   Position   slider, progress bar value    Value     spin box value
//   Checked    checkable button              Datetime, Date, Time  date and time editors
//   FontName   font combo box family
//
// A dynamic property (QObject::setProperty) of type int, qlonglong, bool, double or QString
// is published under its own name. Children named "qt_..." belong to Qt's widgets and are
// not components. A child that is neither a widget nor an action is a component when it
// implements IQtComponentObjects, which publishes object properties of its own.
#pragma once

#include <QPointer>

#include "foundation/published_component.h"

class QObject;

namespace pelvor {

class TQtLocaliserComponents;

// A component that is no widget (a list of definitions a window owns, say): its object
// properties (collections, string lists) are its own.
class IQtComponentObjects {
public:
    virtual ~IQtComponentObjects() = default;
    virtual std::vector<std::string> ObjectPropertyNames() const = 0;
    // Null for a name it does not publish.
    virtual std::unique_ptr<IPublishedObject> ObjectProperty(std::string_view Name) = 0;
};

class TQtPublishedComponent : public IPublishedComponent {
public:
    // `sources` hands out the binding targets of catalogue entries; null where nothing is
    // bound (form binding).
    explicit TQtPublishedComponent(QObject* object, TQtLocaliserComponents* sources = nullptr);

    std::vector<std::string> PropertyNames() const override;
    std::optional<TTypeKind> PropertyKind(std::string_view name) const override;
    std::span<const std::string_view> ValueNames(std::string_view name) const override;
    TPublishedValue GetValue(std::string_view name) const override;
    bool SetValue(std::string_view name, const TPublishedValue& value) override;
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view name) override;

    std::string Name() const override;
    std::unique_ptr<IPublishedComponent> Owner() const override;
    std::vector<std::unique_ptr<IPublishedComponent>> Components() const override;
    bool IsListBox() const override;
    ILocalisedComponent* Source() override;

private:
    QPointer<QObject> object_;
    TQtLocaliserComponents* sources_;
};

} // namespace pelvor
