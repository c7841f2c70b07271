#include "app/ui/frm_manager_main.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QMenuBar>
#include <QShortcut>
#include <QStatusBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/file_depot.h"
#include "app/ui/audio_preview.h"
#include "app/ui/controls/menu_mnemonics.h"
#include "app/ui/dialogs/frm_project_type.h"
#include "app/ui/dialogs/frm_trigger.h"
#include "app/ui/dialogs/qt_user_prompt.h"
#include "foundation/localise_string.h"
#include "foundation/unicode_ini_file.h"
#include "foundation/zel_product.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

// Texts of these components are not translated: the about box's version type and version
// list, and the quick-access buttons of the toolbar, which show the user's own choices.
constexpr const char* kUntranslatedComponents[] = {
    "Frm_About.lb_version_type",
    "Frm_About.lv_VersionInfo",
    "Frm_ManagerMain.AdvToolBarMenuButton1",
    "Frm_ManagerMain.AdvToolBarMenuButton2",
    "Frm_ManagerMain.AdvToolBarMenuButton3",
    "Frm_ManagerMain.AdvToolBarMenuButton4",
    "Frm_ManagerMain.AdvToolBarMenuButton5",
    "Frm_ManagerMain.AdvToolBarMenuButton6",
};

// The window's own actions and their places in the main menu ("" = the tool bar only).
struct TActionRow {
    const char* Name;
    const char* Caption;
    const char* Hint;
    const char* Menu;
};
constexpr TActionRow kActions[] = {
    {"Act_NewProject", "New project", "Create a new project", "File/Project"},
    {"Act_OpenProject", "Open Project", "Open an existing project", "File/Project"},
    {"Act_SaveProject", "Save project", "Save current project", "File/Project"},
    {"Act_SaveProjectAs", "Save project as", "Save current project with a new name",
     "File/Project"},
    {"Act_StartWrite", "Burn!", "Start the burn process", "File"},
    {"Act_ExitProgram", "E&xit", "Quits the application", "File"},
    {"Act_EraseDisk", "Erase a disk", "Erase or format a rewritable media", "Tools"},
    {"Act_GeneralSettings", "Settings", "Change general settings", "Tools"},
    {"Act_RetrieveFileDepot", "Get file depot", "", "Tools/File depot"},
    {"Act_ClearFileDepot", "Clear file depot", "", "Tools/File depot"},
    {"Act_HideFileExplorer", "Hide file explorer", "Show/hide the file explorer windows",
     "Tools/Arrange browsers"},
    {"Act_FileExplorerOnRight", "File explorer on right", "", "Tools/Arrange browsers"},
    {"Act_FileExplorerOnLeft", "File explorer on left", "", "Tools/Arrange browsers"},
    {"Act_FileExplorerOnTop", "File explorer on top", "", "Tools/Arrange browsers"},
    {"Act_FileExplorerOnBottom", "File explorer on bottom", "", "Tools/Arrange browsers"},
    {"Act_CheckForUpdate", "Check for update", "Check if a new software version is available",
     "Help"},
    {"Act_OnlineHelp", "Online help", "Access to ZEL online help", "Help"},
    {"Act_ShowLog", "Open log", "Open burn engine log to see last burn process events", "Help"},
    {"Act_About", "About...", "Show general software informations", "Help"},
};

constexpr const char* kMenuTitles[][2] = {
    {"File", "Mn_File"},
    {"File/Project", "Mn_Project"},
    {"Tools", "Mn_Tools"},
    {"Tools/File depot", "Mn_FileDepot"},
    {"Tools/Arrange browsers", "Mn_ArrangeBrowsers"},
    {"Help", "Mn_Help"},
};

QString Translated(const char* text) {
    return QString::fromStdString(localise_string(text));
}

} // namespace

TFrm_ManagerMain::TFrm_ManagerMain(TPelvorSettings& settings, TPelvorProject& project,
                                   std::vector<std::string> arguments, QWidget* parent)
    : QMainWindow(parent), settings_(settings), FProject(project), FArguments(arguments),
      Localiser_(std::make_unique<TLocaliser>()), FDepotPath(DepotFilePath()) {
    setObjectName("Frm_ManagerMain");
    setWindowTitle(QString::fromStdString(RunningProduct().ProductNameWithVersion(false)));
    menuBar()->setObjectName("MainMenu");
    statusBar()->setObjectName("StatusBar");
    resize(900, 600);
    FAppMutex.TryAcquire();
    BuildPanels();
    BuildActions();
    BuildBrowsers();
    BuildQuickAccessBar();
    BindToolActions();
    BuildMediumStatusPanels();
    BuildDepotTray();
    BuildUpdateCheck();
    FProjectTypeChooser = new TfrmProjectType(settings_, this);
    FProjectTypeChooser->OnOpenExistingProject = [this]() -> std::optional<std::uint8_t> {
        // The chooser applies the mode it answers: only the file is opened here. An image or
        // an index opens as well as a project file, though it names no project file.
        if (!OpenChosenProject() || FProject.ProjectMode() == PM_None) return std::nullopt;
        return FProject.ProjectMode();
    };
    if (const auto prompt = RegisteredQtUserPrompt()) {
        prompt->PublishDefinitionsIn(*this);
        prompt->SetProjectTypeChooser(FProjectTypeChooser);
    }
    FConflictQuestion = new TfrmTrigger(this);
    BindProjectEvents();
    ConfigureLocaliser(std::move(arguments));
    components_ = std::make_unique<TQtLocaliserComponents>(*Localiser_);
    QTimer::singleShot(0, this, [this] {
        Localiser_->Initialise();
        // Translated titles carry no mnemonics of their own.
        GiveMnemonics(*menuBar());
    });
}

TFrm_ManagerMain::~TFrm_ManagerMain() {
    // The project outlives the window: its events must not reach it any more.
    FProject.OnFileScanProgress = nullptr;
    FProject.OnStructureChanged = nullptr;
    FProject.OnFoundFileDoublon = nullptr;
}

void TFrm_ManagerMain::BuildPanels() {
    auto* central = new QWidget(this);
    central->setObjectName("Pnl_Project");
    auto* layout = new QVBoxLayout(central);
    auto* header = new QHBoxLayout;
    Lb_ProjectType = new QLabel(central);
    Lb_ProjectType->setObjectName("Lb_ProjectType");
    header->addWidget(Lb_ProjectType, 1);

    Pnl_MP3Quality = new QWidget(central);
    Pnl_MP3Quality->setObjectName("Pnl_MP3Quality");
    auto* quality = new QHBoxLayout(Pnl_MP3Quality);
    quality->setContentsMargins(0, 0, 0, 0);
    Man_MP3ConversionBitrate = new QComboBox(Pnl_MP3Quality);
    Man_MP3ConversionBitrate->setObjectName("Man_MP3ConversionBitrate");
    for (const char* item :
         {"Normal (128 kbit/s)", "Good (192 kbit/s)", "High (224 kbit/s)", "Best (320 kbit/s)"})
        Man_MP3ConversionBitrate->addItem(Translated(item));
    quality->addWidget(Man_MP3ConversionBitrate);
    connect(Man_MP3ConversionBitrate, &QComboBox::activated, this,
            [this](int index) { Man_MP3ConversionBitrateChange(index); });
    header->addWidget(Pnl_MP3Quality);

    Pnl_AudioPlayer = new QWidget(central);
    Pnl_AudioPlayer->setObjectName("Pnl_AudioPlayer");
    auto* player = new QHBoxLayout(Pnl_AudioPlayer);
    player->setContentsMargins(0, 0, 0, 0);
    AudioTB_Up = new QToolButton(Pnl_AudioPlayer);
    AudioTB_Up->setObjectName("AudioTB_Up");
    AudioTB_Down = new QToolButton(Pnl_AudioPlayer);
    AudioTB_Down->setObjectName("AudioTB_Down");
    player->addWidget(AudioTB_Up);
    player->addWidget(AudioTB_Down);
    layout->addLayout(header);
    // A row of its own: beside the mode's title it would push the panels aside and leave its
    // seek bar no room.
    layout->addWidget(Pnl_AudioPlayer);
    BuildWriterPanel(central, layout);

    FViews = new TProjectViews(FProject, central);
    AudioPreview = new TAudioPreview(*FViews, platform::OpenSystemAudioSink, Pnl_AudioPlayer);
    player->addWidget(AudioPreview, 1);
    // Until a mode that has them shows them.
    Pnl_AudioPlayer->hide();
    Pnl_MP3Quality->hide();
    OnStopAudioPreview = [this] { AudioPreview->Stop(); };
    layout->addWidget(FViews, 1);
    BuildCapacityBar(central, layout);
    // The buttons trigger the views' actions, which move the tracks: one move per click.
    AudioTB_Up->setDefaultAction(FViews->It_MoveUp);
    AudioTB_Down->setDefaultAction(FViews->It_MoveDown);
    setCentralWidget(central);

    StatusProjectFile = new QLabel(statusBar());
    StatusProjectFile->setObjectName("StatusProjectFile");
    statusBar()->addPermanentWidget(StatusProjectFile);
}

void TFrm_ManagerMain::BuildActions() {
    std::map<std::string, QMenu*> menus;
    for (const auto& [path, name] : kMenuTitles) {
        const std::string full = path;
        const auto slash = full.rfind('/');
        // Each menu opens with Alt and its first letter.
        QMenu* menu =
            slash == std::string::npos
                ? menuBar()->addMenu("&" + Translated(path))
                : menus.at(full.substr(0, slash))->addMenu("&" + Translated(path + slash + 1));
        menu->setObjectName(name);
        KeepMnemonics(*menu);
        menus[full] = menu;
    }
    for (const TActionRow& row : kActions) {
        auto* action = new QAction(Translated(row.Caption), this);
        action->setObjectName(row.Name);
        if (*row.Hint) action->setStatusTip(Translated(row.Hint));
        action->setEnabled(false); // until a handler is bound below
        if (*row.Menu) menus.at(row.Menu)->addAction(action);
    }
    // The views' add actions belong to the File menu, after the project sub-menu.
    menus.at("File")->insertActions(Action("Act_StartWrite"),
                                    {FViews->Act_AddFiles, FViews->Act_AddFolder});
    const std::pair<const char*, std::function<void()>> handlers[] = {
        {"Act_NewProject", [this] { Act_NewProjectExecute(); }},
        {"Act_OpenProject", [this] { Act_OpenProjectExecute(); }},
        {"Act_SaveProject", [this] { Act_SaveProjectExecute(); }},
        {"Act_SaveProjectAs", [this] { Act_SaveProjectAsExecute(); }},
        {"Act_ExitProgram", [this] { close(); }},
        {"Act_StartWrite", [this] { Act_StartWriteExecute(); }},
    };
    for (const auto& [name, handler] : handlers) {
        QAction* action = Action(name);
        action->setEnabled(true);
        connect(action, &QAction::triggered, this, handler);
    }
    // Save as has no standard key on every desktop: it takes the usual one everywhere.
    const std::pair<const char*, QKeySequence> shortcuts[] = {
        {"Act_NewProject", QKeySequence::New},
        {"Act_OpenProject", QKeySequence::Open},
        {"Act_SaveProject", QKeySequence::Save},
        {"Act_SaveProjectAs", QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S)},
        {"Act_StartWrite", QKeySequence(Qt::CTRL | Qt::Key_B)},
    };
    for (const auto& [name, key] : shortcuts)
        Action(name)->setShortcut(key);
    // F10 opens the menu bar, as on the desktops.
    auto* menuKey = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(menuKey, &QShortcut::activated, this,
            [this] { menuBar()->setActiveAction(menuBar()->actions().value(0)); });
}

void TFrm_ManagerMain::showEvent(QShowEvent* event) {
    PlaceQuickAccessButtons();
    QMainWindow::showEvent(event);
}

QAction* TFrm_ManagerMain::Action(const QString& name) const {
    return findChild<QAction*>(name);
}

std::string TFrm_ManagerMain::ApplicationTitle() const {
    return RunningProduct().ProductNameWithVersion(false);
}

void TFrm_ManagerMain::ConfigureLocaliser(std::vector<std::string> arguments) {
    TLocaliser& localiser = *Localiser_;
    localiser.set_revision(158);
    localiser.folder_name = "lang";
    localiser.folder_origin = SP_EXELOCATION;
    localiser.file_prefix = "Manager_";
    localiser.reg_key = "\\Software\\Zel\\Pelvor\\5.0\\Manager";
    localiser.set_auto_load(true);
    localiser.command_line = std::move(arguments);

    Tsaved_props& rules = localiser.prop_list;
    rules.Remove("EmptyText");
    Tsaved_prop& dialogs = rules.Add("Dialogs", PROP_COLLECTION);
    dialogs.SubPropNames = {"Caption", "HTMLText"};
    for (const char* path : kUntranslatedComponents)
        rules.excluded.insert(path);

    // The texts of the code, extracted at build time into the master catalogue beside the
    // executable, are known before the windows are bound, so that "/co" exports them with
    // the windows' texts. (The start-up reads the whole catalogue again afterwards.)
    const auto master = TUnicodeIniFile::LoadFromFile(platform::ExecutableFolder() /
                                                      (localiser.file_prefix + "original.ini"));
    if (master) localiser.in_code().Load_original(*master);

    localiser.OnLocaleFileChanged = [this](TLocale_file* file) {
        if (file) settings_.SetLCID(static_cast<std::int32_t>(file->LCID()));
    };
}

} // namespace pelvor
