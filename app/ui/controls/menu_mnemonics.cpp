/*
 * Marks a character with "&" in captions that have no mnemonic, keeping the marked characters of
 * one menu distinct regardless of case. GiveMnemonics collects the texts of a menu's actions,
 * WithMnemonics works on the texts alone, and KeepMnemonics repeats this at each opening.
 */
#include "app/ui/controls/menu_mnemonics.h"

#include <QAction>
#include <QMenu>
#include <QSet>

namespace pelvor {
namespace {

// The position of the character a caption's "&" marks, or -1 ("&&" is a plain "&").
qsizetype MnemonicAt(const QString& text) {
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != '&') continue;
        if (text[i + 1] != '&') return i + 1;
        // Steps over the second "&" of a pair; in "A&&B" it would otherwise seem to mark the B.
        ++i;
    }
    return -1;
}

// Where a new mnemonic goes: the first free word start, else the first free letter or digit.
qsizetype FreeMnemonicPlace(const QString& text, const QSet<QChar>& used) {
    const auto freeAt = [&](qsizetype i) {
        return text[i].isLetterOrNumber() && !used.contains(text[i].toLower());
    };
    for (qsizetype i = 0; i < text.size(); ++i)
        if ((i == 0 || text[i - 1].isSpace()) && freeAt(i)) return i;
    for (qsizetype i = 0; i < text.size(); ++i)
        if (freeAt(i)) return i;
    return -1;
}

} // namespace

QStringList WithMnemonics(QStringList captions) {
    QSet<QChar> used;
    // Existing marks are gathered from all captions before any is given: "Copy" followed by
    // "&Close" finds c taken and becomes "C&opy".
    for (const QString& text : captions)
        if (const qsizetype at = MnemonicAt(text); at >= 0) used.insert(text[at].toLower());
    for (QString& text : captions) {
        if (text.isEmpty() || MnemonicAt(text) >= 0) continue;
        const qsizetype at = FreeMnemonicPlace(text, used);
        if (at < 0) continue;
        used.insert(text[at].toLower());
        text.insert(at, '&');
    }
    return captions;
}

void GiveMnemonics(QWidget& menu) {
    QList<QAction*> entries;
    QStringList captions;
    for (QAction* action : menu.actions()) {
        if (action->isSeparator() || action->text().isEmpty()) continue;
        entries.push_back(action);
        captions.push_back(action->text());
    }
    const QStringList given = WithMnemonics(captions);
    // Both lists were filled together, so an index means the same entry in each; unchanged texts
    // are not set again.
    for (qsizetype i = 0; i < entries.size(); ++i)
        if (given[i] != captions[i]) entries[i]->setText(given[i]);
}

void KeepMnemonics(QMenu& menu) {
    QObject::connect(&menu, &QMenu::aboutToShow, &menu, [&menu] { GiveMnemonics(menu); });
}

} // namespace pelvor
