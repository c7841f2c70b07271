// Mnemonics for menu entries whose captions carry none (the catalogue's captions and their
// translations rarely do): each entry gets the first letter of one of its words, else any
// letter, that no other entry of its menu uses.
#pragma once

class QMenu;
class QWidget;

namespace pelvor {

// Gives the entries of `menu` (a menu or a menu bar) their mnemonics now.
void GiveMnemonics(QWidget& menu);
// Gives the entries of `menu` their mnemonics each time it opens, so that captions changed by
// a translation get theirs too.
void KeepMnemonics(QMenu& menu);

} // namespace pelvor
