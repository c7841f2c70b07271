// Mnemonics for menu entries and buttons whose captions carry none (the catalogue's captions
// and their translations rarely do): each caption gets the first letter of one of its words,
// else any letter, that no other caption of its menu or row uses.
#pragma once

#include <QStringList>

class QMenu;
class QWidget;

namespace pelvor {

// `captions` with a mnemonic given to each one that has none and a free letter, in order;
// the mnemonics the captions already carry stay and are never given again.
QStringList WithMnemonics(QStringList captions);
// Gives the entries of `menu` (a menu or a menu bar) their mnemonics now.
void GiveMnemonics(QWidget& menu);
// Gives the entries of `menu` their mnemonics each time it opens, so that captions changed by
// a translation get theirs too.
void KeepMnemonics(QMenu& menu);

} // namespace pelvor
