// A definition list seen as a published collection, so that the localisation rules bind and
// translate each definition's Caption and HTMLText (the "Dialogs" rule of the main window).
#pragma once

#include <memory>

#include "app/dialog_definitions.h"
#include "foundation/published_component.h"

namespace pelvor {

// The collection borrows `Dialogs`, which must outlive it.
std::unique_ptr<IPublishedObject> PublishedDialogDefinitions(TZELDialogsBodyCollection& Dialogs);

} // namespace pelvor
