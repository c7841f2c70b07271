/*
 * Connects the localiser to the Qt objects of the running application. Parse walks an object
 * through a TQtPublishedComponent, and SourceFor keeps one source per object, through which values
 * are written back to it. An entry in sources_ lasts until its object is destroyed or this binding
 * ends, and the localiser's references to the source are removed before it is freed.
 */
#include "foundation/ui/qt_localiser_components.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

#include "foundation/component_parse.h"
#include "foundation/ui/qt_published_component.h"

namespace pelvor {
namespace {

class TQtLocalisedSource : public ILocalisedComponent {
public:
    explicit TQtLocalisedSource(QObject& object) : object_(&object) {}

    bool ApplyValue(const Tin_comp_string& entry, std::string_view value) override {
        // The QPointer turns null when the object is destroyed.
        if (!object_) return false;
        TQtPublishedComponent component(object_);
        // Qualified because the method's own name hides the free function here.
        return pelvor::ApplyValue(component, entry, value);
    }

private:
    QPointer<QObject> object_;
};

} // namespace

TQtLocaliserComponents::TQtLocaliserComponents(TLocaliser& localiser) : localiser_(localiser) {
    localiser_.SetComponents(this);
}

TQtLocaliserComponents::~TQtLocaliserComponents() {
    localiser_.SetComponents(nullptr);
    for (const auto& [object, source] : sources_)
        localiser_.in_comps().Remove_component_ref(source.get());
}

void TQtLocaliserComponents::ParseAllComponents(TLocaliser&) {
    // Qt's list also holds windows that have a parent, such as owned dialogs; those are not
    // started from here.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (!window->parent()) Parse(*window);
}

std::int32_t TQtLocaliserComponents::Parse(QObject& object) {
    TQtPublishedComponent component(&object, this);
    return parse_components(localiser_, component, /*auto_create=*/true,
                            /*update_original=*/true);
}

ILocalisedComponent& TQtLocaliserComponents::SourceFor(QObject& object) {
    auto& source = sources_[&object];
    if (!source) {
        source = std::make_unique<TQtLocalisedSource>(object);
        QObject* key = &object;
        // When destroyed arrives the object is already being torn down, so its address serves
        // purely as a key. Dropping the entry also keeps a new object at the same address from
        // getting the old source.
        connect(&object, &QObject::destroyed, this, [this, key] { Unbind(key); });
    }
    return *source;
}

void TQtLocaliserComponents::Unbind(QObject* object) {
    const auto it = sources_.find(object);
    if (it == sources_.end()) return;
    localiser_.in_comps().Remove_component_ref(it->second.get());
    sources_.erase(it);
}

} // namespace pelvor
