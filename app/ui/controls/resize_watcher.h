// Calls back whenever a widget has been resized. It is the widget's child, so it never calls
// back after the widget has gone.
#pragma once

#include <QEvent>
#include <QWidget>

#include <functional>

namespace pelvor {

class TResizeWatcher : public QObject {
public:
    TResizeWatcher(QWidget& Watched, std::function<void()> OnResize)
        : QObject(&Watched), FOnResize(std::move(OnResize)) {
        Watched.installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Resize) FOnResize();
        return false;
    }

private:
    std::function<void()> FOnResize;
};

} // namespace pelvor
