// A combo box from which the user picks the translation file: one entry per file of the
// localiser, showing the file's Display_string and its flag. Picking an entry selects the
// file (which applies it and stores the choice); the box follows selections made elsewhere.
#pragma once

#include <QComboBox>

#include "foundation/localiser.h"

namespace pelvor {

class TLanguageChoiceCombo : public QComboBox, public ILanguageChoiceList {
public:
    // Registers itself with `localiser`.
    explicit TLanguageChoiceCombo(TLocaliser& localiser, QWidget* parent = nullptr);
    ~TLanguageChoiceCombo() override;

    void LocaleFileAdded(TLocale_file& file) override;
    void LocaleFileRemoved(TLocale_file* file) override;
    void LocaleFileSelected(TLocale_file* file) override;
    void LocaliserDestroyed() override { localiser_ = nullptr; }

    TLocale_file* FileAt(int index) const;

private:
    int IndexOf(const TLocale_file* file) const;

    TLocaliser* localiser_;
};

} // namespace pelvor
