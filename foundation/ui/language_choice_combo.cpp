/*
 * Keeps one combo box entry per translation file, with the file's address as the entry's data. The
 * localiser reports added, removed and selected files through the LocaleFile methods, which find
 * entries by that address; a pick by the user goes the other way, to set_selected. The box does
 * not own the files.
 */
#include "foundation/ui/language_choice_combo.h"

#include <QFileInfo>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QSignalBlocker>

namespace pelvor {
namespace {

// The flag picture beside the translation file; none when it is missing or unreadable.
QIcon FlagOf(const TLocale_file& file) {
    const QString path = QString::fromStdString(file.FQflag_file());
    if (file.flag_file().empty() || !QFileInfo(path).isFile()) return {};
    const QImage image(path);
    return image.isNull() ? QIcon() : QIcon(QPixmap::fromImage(image));
}

} // namespace

TLanguageChoiceCombo::TLanguageChoiceCombo(TLocaliser& localiser, QWidget* parent)
    : QComboBox(parent), localiser_(&localiser) {
    // QComboBox emits activated for the user's picks, not for setCurrentIndex, so following a
    // selection made elsewhere does not call set_selected again.
    connect(this, &QComboBox::activated, this, [this](int index) {
        if (localiser_) localiser_->set_selected(FileAt(index));
    });
    localiser.RegisterLanguageChoice(this);
}

TLanguageChoiceCombo::~TLanguageChoiceCombo() {
    // The pointer is null once LocaliserDestroyed was called; there is nothing left to unregister
    // from then.
    if (localiser_) localiser_->UnregisterLanguageChoice(this);
}

TLocale_file* TLanguageChoiceCombo::FileAt(int index) const {
    // An index without an entry, such as -1, has no data and gives a null pointer.
    return reinterpret_cast<TLocale_file*>(itemData(index).value<quintptr>());
}

int TLanguageChoiceCombo::IndexOf(const TLocale_file* file) const {
    return findData(QVariant::fromValue(reinterpret_cast<quintptr>(file)));
}

void TLanguageChoiceCombo::LocaleFileAdded(TLocale_file& file) {
    if (IndexOf(&file) >= 0) return;
    const QSignalBlocker quiet(this);
    addItem(FlagOf(file), QString::fromStdString(file.Display_string()),
            QVariant::fromValue(reinterpret_cast<quintptr>(&file)));
    // Adding to an empty box makes the new entry current, so the localiser's real selection is
    // restored; with none, IndexOf finds nothing and the box shows no choice.
    setCurrentIndex(IndexOf(localiser_ ? localiser_->selected() : nullptr));
}

void TLanguageChoiceCombo::LocaleFileRemoved(TLocale_file* file) {
    const QSignalBlocker quiet(this);
    // A null file stands for all of them.
    if (!file) {
        clear();
        return;
    }
    if (const int index = IndexOf(file); index >= 0) removeItem(index);
}

void TLanguageChoiceCombo::LocaleFileSelected(TLocale_file* file) {
    const QSignalBlocker quiet(this);
    setCurrentIndex(file ? IndexOf(file) : -1);
}

} // namespace pelvor
