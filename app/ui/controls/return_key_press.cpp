/*
 * Makes a button act on Return and Enter through an event filter that is the button's child, so
 * the filter's reference to the button does not outlast it.
 */
#include "app/ui/controls/return_key_press.h"

#include <QEvent>
#include <QKeyEvent>
#include <QToolButton>

namespace pelvor {
namespace {

class TReturnKeyPress : public QObject {
public:
    explicit TReturnKeyPress(QAbstractButton& button) : QObject(&button), FButton(button) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched != &FButton || event->type() != QEvent::KeyPress) return false;
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key != Qt::Key_Return && key != Qt::Key_Enter) return false;
        auto* tool = qobject_cast<QToolButton*>(&FButton);
        if (tool && tool->menu() && tool->popupMode() == QToolButton::InstantPopup)
            tool->showMenu();
        else
            FButton.click();
        // Consumes the key, so that neither the button nor a parent widget handles the same press
        // again.
        return true;
    }

private:
    QAbstractButton& FButton;
};

} // namespace

void PressOnReturn(QAbstractButton& button) {
    button.installEventFilter(new TReturnKeyPress(button));
}

} // namespace pelvor
