// Binds the localiser's component catalogue to the live windows: walks every window, its
// controls and actions, binds an entry to each translatable property (component_parse.h) and
// writes translations back through the same properties. A bound object that is destroyed is
// unbound the moment it goes, so no entry ever writes into a freed control.
//
// The windows are built in code with English texts, so the walk creates missing entries and
// takes the English texts from the windows.
#pragma once

#include <QObject>

#include <cstdint>
#include <memory>
#include <unordered_map>

#include "foundation/localiser.h"

namespace pelvor {

class TQtLocaliserComponents : public QObject, public ILocaliserComponents {
public:
    // Registers itself with `localiser`, which must outlive it.
    explicit TQtLocaliserComponents(TLocaliser& localiser);
    ~TQtLocaliserComponents() override;

    // Every parentless window of the application.
    void ParseAllComponents(TLocaliser& localiser) override;
    // One window (or any object) and everything it owns; answers the entries bound.
    std::int32_t Parse(QObject& object);

    // The binding target of `object`, made on first use.
    ILocalisedComponent& SourceFor(QObject& object);

private:
    void Unbind(QObject* object);

    TLocaliser& localiser_;
    std::unordered_map<QObject*, std::unique_ptr<ILocalisedComponent>> sources_;
};

} // namespace pelvor
