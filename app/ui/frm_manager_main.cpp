#include "app/ui/frm_manager_main.h"

#include <QMenuBar>
#include <QStatusBar>
#include <QTimer>

#include "app/ui/dialogs/qt_user_prompt.h"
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

} // namespace

TFrm_ManagerMain::TFrm_ManagerMain(TPelvorSettings& settings, std::vector<std::string> arguments,
                                   QWidget* parent)
    : QMainWindow(parent), settings_(settings), Localiser_(std::make_unique<TLocaliser>()) {
    setObjectName("Frm_ManagerMain");
    setWindowTitle(QString::fromStdString(RunningProduct().ProductNameWithVersion(false)));
    menuBar()->setObjectName("MainMenu");
    statusBar()->setObjectName("StatusBar");
    resize(900, 600);
    if (const auto prompt = RegisteredQtUserPrompt()) prompt->PublishDefinitionsIn(*this);
    ConfigureLocaliser(std::move(arguments));
    components_ = std::make_unique<TQtLocaliserComponents>(*Localiser_);
    QTimer::singleShot(0, this, [this] { Localiser_->Initialise(); });
}

TFrm_ManagerMain::~TFrm_ManagerMain() = default;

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
