// The dialog manager as a component of the window that owns it, so that the window's
// catalogue lists and translates each definition's caption and message ("Dialogs").
#pragma once

#include <QObject>

#include <memory>

#include "app/dialog_manager.h"
#include "foundation/ui/qt_published_component.h"

namespace pelvor {

class TDialogManagerComponent : public QObject, public IQtComponentObjects {
public:
    // `Keeper` keeps the manager alive as long as the component.
    TDialogManagerComponent(std::shared_ptr<void> Keeper, TCustomZELDialogManager& Manager,
                            QObject* Owner);

    std::vector<std::string> ObjectPropertyNames() const override { return {"Dialogs"}; }
    std::unique_ptr<IPublishedObject> ObjectProperty(std::string_view Name) override;

private:
    std::shared_ptr<void> FKeeper;
    TCustomZELDialogManager& FManager;
};

} // namespace pelvor
