// The main window. For now it is the shell every later part of the window is added to: the
// product's name and version as title, a menu bar and a status bar, and the system's one
// localiser, which binds and translates this window and every other one at start-up.
#pragma once

#include <QMainWindow>

#include <memory>
#include <string>
#include <vector>

#include "foundation/localiser.h"
#include "foundation/pelvor_settings.h"
#include "foundation/ui/qt_localiser_components.h"

namespace pelvor {

class TFrm_ManagerMain : public QMainWindow {
public:
    // `arguments`: the program's arguments without its name ("/co" exports the master
    // catalogue). The localiser starts once the event loop runs.
    TFrm_ManagerMain(TPelvorSettings& settings, std::vector<std::string> arguments,
                     QWidget* parent = nullptr);
    ~TFrm_ManagerMain() override;

    TLocaliser& Localiser() { return *Localiser_; }

private:
    void ConfigureLocaliser(std::vector<std::string> arguments);

    TPelvorSettings& settings_;
    // Declared after the localiser, so the binding goes first.
    std::unique_ptr<TLocaliser> Localiser_;
    std::unique_ptr<TQtLocaliserComponents> components_;
};

} // namespace pelvor
