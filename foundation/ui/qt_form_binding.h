// The settings' form binding (form_binding.h) over a Qt window and its named controls.
#pragma once

#include <QObject>

#include "foundation/form_binding.h"
#include "foundation/ui/qt_published_component.h"

namespace pelvor {

inline void PutToComp(const TPersistent& settings, QObject& base) {
    TQtPublishedComponent component(&base);
    PutToComp(settings, component);
}

inline void GetFromComp(TPersistent& settings, QObject& base) {
    TQtPublishedComponent component(&base);
    GetFromComp(settings, component);
}

} // namespace pelvor
