/*
 * Publishes the manager's dialog definitions as the one object property, "Dialogs", and answers
 * null for other names. The manager is held by reference, so the keeper must own whatever keeps it
 * alive.
 */
#include "app/ui/dialogs/dialog_manager_component.h"

#include "app/published_dialog_definitions.h"
#include "foundation/declared_properties.h"

namespace pelvor {

TDialogManagerComponent::TDialogManagerComponent(std::shared_ptr<void> keeper,
                                                 TCustomZELDialogManager& manager, QObject* owner)
    : QObject(owner), FKeeper(std::move(keeper)), FManager(manager) {
    setObjectName("ZELDialogManager1");
}

std::unique_ptr<IPublishedObject> TDialogManagerComponent::ObjectProperty(std::string_view name) {
    if (!SamePropertyName(name, "Dialogs")) return nullptr;
    return PublishedDialogDefinitions(FManager.Dialogs);
}

} // namespace pelvor
