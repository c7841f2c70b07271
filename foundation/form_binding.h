// Copies a settings object's declared properties into the controls of a window and back.
// A setting goes to the window's own property of that name when it has one; otherwise to the
// control named like the setting, through the first property of that control that suits the
// setting's kind:
//
//   setting kind               into the control                     out of the control
//   integer, character         ItemIndex, Text, Position, Value      the same order
//   Boolean                    Checked, ItemIndex                    ItemIndex, Checked
//   enumeration                ItemIndex                             ItemIndex, Checked
//   floating point             Datetime, Time, Date, Position        the same order
//   text, 64-bit, set          list box item by text; Text, Caption  list box; Text, FontName,
//                                                                    Caption
//
// Names compare without regard to case. A setting with no such property or control is left
// alone, and so is a control that has none of the properties.
#pragma once

#include "foundation/declared_properties.h"
#include "foundation/published_component.h"

namespace pelvor {

void PutToComp(const TPersistent& settings, IPublishedComponent& base);
void GetFromComp(TPersistent& settings, IPublishedComponent& base);

} // namespace pelvor
