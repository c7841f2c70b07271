// Tool buttons answer Space only; buttons of a tool bar reached with Tab should answer Return
// as every other button does. The filter, a child of the button, presses it on Return and
// Enter (a button with a menu of its own opens the menu).
#pragma once

class QAbstractButton;

namespace pelvor {

void PressOnReturn(QAbstractButton& Button);

} // namespace pelvor
