// The main window's quick-access bar and its tool actions: settings, the erasing and drive
// tools, the log, the about box and the online help.
#include <QAction>
#include <QEventLoop>
#include <QMenu>
#include <QMenuBar>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>

#include <filesystem>
#include <optional>
#include <thread>

#include "app/ui/controls/menu_mnemonics.h"
#include "app/ui/controls/return_key_press.h"
#include "app/ui/dialogs/frm_about.h"
#include "app/ui/frm_manager_main.h"
#include "app/ui/media_library_versions.h"
#include "app/user_prompt.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/sibling_programs.h"
#include "foundation/ui/qt_form_binding.h"
#include "foundation/zel_product.h"
#include "platform/desktop_open.h"
#include "platform/process.h"
#include "platform/registry_hive.h"

namespace pelvor {
namespace {

// The error_code overload keeps a bad path or a denied folder from throwing; such a path counts as
// no file, as does an empty one. A folder is refused too, since only a regular file passes.
bool IsFile(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_regular_file(path, error);
}

} // namespace

// Creates the buttons without any action; PlaceQuickAccessButtons gives them theirs. It has to run
// before that method and QuickAccessAction, because both use the pointers stored in
// FQuickAccessButtons without checking them.
void TFrm_ManagerMain::BuildQuickAccessBar() {
    TB_QuickAccessButtons = addToolBar(QString());
    TB_QuickAccessButtons->setObjectName("TB_QuickAccessButtons");
    TB_QuickAccessButtons->setMovable(false);
    for (int index = 0; index < kQuickAccessButtonCount; ++index) {
        auto* button = new QToolButton(TB_QuickAccessButtons);
        // Indexes count from 0 but the names count from 1: index 0 becomes
        // "AdvToolBarMenuButton1". The selector menu numbers its captions the same way.
        button->setObjectName(QString("AdvToolBarMenuButton%1").arg(index + 1));
        // Actions without a picture of their own show their caption beside it.
        button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        PressOnReturn(*button);
        TB_QuickAccessButtons->addWidget(button);
        FQuickAccessButtons[static_cast<std::size_t>(index)] = button;
    }
    PM_QuickAccessButtonsSelector = new QMenu(this);
    PM_QuickAccessButtonsSelector->setObjectName("PM_QuickAccessButtonsSelector");
    // The menu is filled each time it opens, so its captions, visible actions and ticks match the
    // moment and need no updating elsewhere.
    connect(PM_QuickAccessButtonsSelector, &QMenu::aboutToShow, this,
            [this] { FillQuickAccessSelector(); });
    auto* selector = new QToolButton(TB_QuickAccessButtons);
    selector->setObjectName("Bt_QuickAccessButtonsSelector");
    selector->setPopupMode(QToolButton::InstantPopup);
    selector->setMenu(PM_QuickAccessButtonsSelector);
    PressOnReturn(*selector);
    TB_QuickAccessButtons->addWidget(selector);
}

void TFrm_ManagerMain::PlaceQuickAccessButtons() {
    for (int index = 0; index < kQuickAccessButtonCount; ++index) {
        QToolButton* button = FQuickAccessButtons[static_cast<std::size_t>(index)];
        QAction* action = Action(QString::fromStdString(settings_.GetQuickAccesButton(index)));
        // The default action supplies the button's caption, picture, enabled state and click, so
        // no separate connection is needed. It is also the record of what the button holds, which
        // QuickAccessAction reads back.
        button->setDefaultAction(action);
        button->setVisible(action != nullptr);
    }
}

// Null means that the button has no action. An index outside the array throws through at(), a
// negative one included, since the cast turns it into a huge number.
QAction* TFrm_ManagerMain::QuickAccessAction(int index) const {
    return FQuickAccessButtons.at(static_cast<std::size_t>(index))->defaultAction();
}

void TFrm_ManagerMain::FillQuickAccessSelector() {
    PM_QuickAccessButtonsSelector->clear();
    for (int index = 0; index < kQuickAccessButtonCount; ++index) {
        QMenu* button = PM_QuickAccessButtonsSelector->addMenu(
            QString::fromStdString(localise_string("Button") + " " + std::to_string(index + 1)));
        // The search goes through all descendants, so from the second button on it also meets the
        // items just added to the earlier submenus. Those have no object name, and the "Act_" test
        // below drops them; naming them that way would make the menu list its own entries.
        for (QAction* action : findChildren<QAction*>()) {
            if (!action->isVisible() || action->text().isEmpty() ||
                !action->objectName().startsWith("Act_"))
                continue;
            QAction* item = button->addAction(action->text());
            item->setCheckable(true);
            item->setChecked(QuickAccessAction(index) == action);
            // The item keeps the action's object name, not its caption: the name is what the
            // settings store and what Action() looks up, and it does not change with the language.
            const std::string name = action->objectName().toStdString();
            connect(item, &QAction::triggered, this,
                    [this, index, name] { QuickAccessItemClick(index, name); });
        }
    }
}

// The choice goes through the settings: it is stored and saved, then PlaceQuickAccessButtons reads
// every button's name back. Picking "Act_About" under the third button arrives here as index 2.
// Nothing stops two buttons from holding the same action.
void TFrm_ManagerMain::QuickAccessItemClick(int index, const std::string& actionName) {
    settings_.GetQuickAccesButton(index); // the default list, when none was kept
    settings_.SetQuickAccesButton(index, actionName);
    settings_.Save();
    PlaceQuickAccessButtons();
}

void TFrm_ManagerMain::BindToolActions() {
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"Act_GeneralSettings", [this] { Act_GeneralSettingsExecute(); }},
        {"Act_EraseDisk",
         [this] {
             // An empty path skips the start altogether; the same empty string then tells
             // ReportProgramNotStarted to explain the missing setting instead of a failed start.
             const std::string tool = ConfiguredProgramPath(kEraseProgramValue);
             if (tool.empty() || !platform::StartDetachedProcess({tool}))
                 ReportProgramNotStarted(tool, kEraseProgramValue);
         }},
        {"Act_ShowLog",
         [this] {
             const std::string& log = settings_.Be_LogFileName;
             if (IsFile(log)) {
                 platform::OpenWithDesktop(log);
                 return;
             }
             // Before the first burn there is nothing to open: the user learns where it
             // will be.
             UserPrompt().ShowMessage(
                 log.empty() ? localise_string("There is no log file: none is set.")
                             : Format(localise_string("There is no log yet. The burn engine "
                                                      "writes it to \"%s\"."),
                                      log),
                 ApplicationTitle(), mtInformation, {mbOK});
         }},
        {"Act_About",
         [this] {
             TFrm_About about(this);
             about.SetLibraryVersion(MediaLibraryVersion);
             about.exec();
         }},
        {"Act_OnlineHelp", [] { platform::OpenWithDesktop(RunningProduct().ProductPageLink()); }},
    };
    // Every name in the table must belong to an existing action, as the result of Action() is used
    // unchecked. Each connection keeps its own copy of the handler, so the local table may go away
    // when this method returns.
    for (const auto& [name, handler] : handlers) {
        QAction* action = Action(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    Bt_DriveTool = new QToolButton(statusBar());
    Bt_DriveTool->setObjectName("Bt_DriveTool");
    Bt_DriveTool->setIcon(style()->standardIcon(QStyle::SP_DriveCDIcon));
    Bt_DriveTool->setToolTip(QString::fromStdString(
        "ZEL Varnisk\n" + localise_string("Get information about inserted disk...")));
    statusBar()->insertPermanentWidget(0, Bt_DriveTool);
    connect(Bt_DriveTool, &QToolButton::clicked, this, [] {
        // The path is asked for at each click, so the choice between the tool and the product page
        // follows what is on the disk at that moment.
        const std::string tool = DriveToolProgramPath();
        if (IsFile(tool))
            platform::StartDetachedProcess({tool});
        else
            platform::OpenWithDesktop(RunningProduct().ProductPageLink());
    });
}

// An empty program means that no path was configured, and the message names the registry value to
// set; otherwise the path is shown as one that failed to start.
void TFrm_ManagerMain::ReportProgramNotStarted(const std::string& program,
                                               const std::string& valueName) {
    const std::string text =
        program.empty()
            ? Format(localise_string("No program is set for this. Set the string value \"%s\" "
                                     "under \\SOFTWARE\\Zel of the user hive (%s) to the "
                                     "program's full path."),
                     valueName, platform::HivePath(platform::RegistryHive::CurrentUser).string())
            : Format(localise_string("The program \"%s\" could not be started: it is not "
                                     "installed or cannot be run."),
                     program);
    UserPrompt().ShowMessage(text, ApplicationTitle(), mtError, {mbOK});
}

// Settings pass to the other program and back through the registry: they are saved before it
// starts and loaded again after it exits, then applied to the window. When it does not start, the
// reload still runs and reads back what was just saved.
void TFrm_ManagerMain::Act_GeneralSettingsExecute() {
    settings_.Save();
    const std::string program = ConfiguredProgramPath(kSettingsProgramValue);
    const auto started = program.empty() ? std::nullopt : platform::StartProcess({program});
    if (!started) ReportProgramNotStarted(program, kSettingsProgramValue);
    if (started) {
        // The window takes no input meanwhile, but its events keep running.
        setEnabled(false);
        QEventLoop loop;
        // Waiting for the exit blocks, so it happens on a thread of its own. The quit is queued to
        // the loop's thread: if the program ends before exec() is entered, the call stays pending
        // and still ends the loop, where a direct quit() would be lost.
        std::thread waiter([&loop, id = *started] {
            platform::WaitForProcessExit(id);
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
        });
        loop.exec();
        // The thread uses the local loop by reference and must be finished before the loop is
        // destroyed; destroying a thread that is still joinable would also terminate the program.
        waiter.join();
        setEnabled(true);
    }
    settings_.LoadFromRegistry();
    PutToComp(settings_, *this);
    ShellBrowser->SetMeasuring(settings_.Man_UseSIC);
    Localiser_->HotLanguageSwitch();
    // Comes after the language switch, so that the mnemonics are given to the menu captions as
    // they stand in the language now chosen.
    GiveMnemonics(*menuBar());
    FViews->Refresh();
}

} // namespace pelvor
