/*
 * Extends the standard item editor with a greyed label for the extension that the model reports
 * through KeptExtensionRole. The label is display only: the text handed back to the model is what
 * the line edit holds.
 */
#include "app/ui/views/name_edit_delegate.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

#include "app/ui/views/project_entry_model.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"

namespace pelvor {

QWidget* TNameEditDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                                         const QModelIndex& index) const {
    QWidget* editor = QStyledItemDelegate::createEditor(parent, option, index);
    auto* line = qobject_cast<QLineEdit*>(editor);
    const QString kept = index.data(TProjectEntryModel::KeptExtensionRole).toString();
    // Without a kept extension, or with an editor that is no line edit, the standard editor is
    // used as it is.
    if (!line || kept.isEmpty()) return editor;
    // The label sits inside the editor's right margin, so the typed text never runs under it.
    auto* extension = new QLabel(kept, line);
    extension->setObjectName("Lb_KeptExtension");
    extension->setEnabled(false);
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 4, 0);
    layout->addStretch();
    layout->addWidget(extension);
    // Reserves the label's width plus the layout's 4 pixel right margin: a label 30 wide gives 34.
    line->setTextMargins(0, 0, extension->sizeHint().width() + 4, 0);
    line->setToolTip(QString::fromStdString(
        SafeFormat(localise_string("The file keeps its extension %s after the name typed"),
                   kept.toStdString())));
    return editor;
}

} // namespace pelvor
