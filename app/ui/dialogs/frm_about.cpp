/*
 * Builds the about box with empty widgets and fills them each time the box is shown, so the
 * contents follow the programs' configuration at that moment. Refresh looks up each program's
 * path, has FileVersion turn it into display text and appends a row through AddRow. Versions come
 * from two replaceable callbacks: FReadVersion for files, which starts as ReadFileVersion, and
 * FLibraryVersion for the media libraries, which starts empty. A version that can't be had becomes
 * a word in its row and doesn't stop the rest of the list.
 */
#include "app/ui/dialogs/frm_about.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTextBrowser>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <filesystem>

#include "foundation/localise_string.h"
#include "foundation/long_path_files.h"
#include "foundation/path_names.h"
#include "foundation/sibling_programs.h"
#include "foundation/version_info.h"
#include "foundation/zel_product.h"

namespace pelvor {
namespace {

// Each name is both the row's label and the argument given to FLibraryVersion, so a change here
// must match what that callback expects.
constexpr const char* kMediaLibraries[] = {"libavcodec", "libavformat", "libavutil"};

// The programs the family key names, in the order the box lists them.
constexpr const char* kFamilyProgramValues[] = {kBurnEngineValue, kSettingsProgramValue,
                                                kEraseProgramValue};

// The program a value stands for: as configured; the burn engine also from the family's
// folder, as a burn starts it.
std::string FamilyProgramPath(const char* value) {
    // Comparing through string_view compares the characters; two plain const char pointers would
    // only be compared by address.
    return std::string_view(value) == kBurnEngineValue ? BurnProgramPath()
                                                       : ConfiguredProgramPath(value);
}

// Executables here carry no version resource; the running program knows its own version.
bool ReadFileVersion(const std::string& file, std::string& text) {
    // The file's own version text has priority; the fallback below is only for the running
    // executable.
    if (GetFileVersionText(file, text)) return true;
    std::error_code error;
    // equivalent asks whether both paths lead to the same file on disk, so a symbolic link to the
    // running program matches too. With the error argument, a path that can't be examined gives
    // false and doesn't throw.
    if (!std::filesystem::equivalent(file, GetModuleFileNameStr(), error)) return false;
    text = RunningProduct().FileVersion;
    return !text.empty();
}

// The libraries this build contains, their licences (the system's copies) and their sources.
QString NoticesHtml() {
    // The two notices are localised separately, and the link markup is part of the text passed for
    // translation, so a translation has to carry the links itself.
    return QString::fromStdString(
        localise_string("This program uses the FFmpeg libraries libavcodec, libavformat and "
                        "libavutil under the GNU Lesser General Public License version 2.1 or "
                        "later (<a href=\"file:///usr/share/common-licenses/LGPL-2.1\">licence</a>"
                        ", <a href=\"https://ffmpeg.org/download.html\">sources</a>).") +
        "<br><br>" +
        localise_string("Its windows use the Qt libraries under the GNU Lesser General Public "
                        "License version 3 (<a href=\"file:///usr/share/common-licenses/LGPL-3\">"
                        "licence</a>, <a href=\"https://download.qt.io/official_releases/qt/\">"
                        "sources</a>)."));
}

} // namespace

// FReadVersion gets a working reader at once, while FLibraryVersion stays empty until
// SetLibraryVersion is called. The widgets belong to the dialog through their parent and are
// deleted with it.
TFrm_About::TFrm_About(QWidget* parent) : QDialog(parent), FReadVersion(ReadFileVersion) {
    setObjectName("Frm_About");
    setWindowTitle(QString::fromStdString(localise_string("About")));
    auto* layout = new QVBoxLayout(this);
    FName = new QLabel(this);
    FName->setObjectName("lb_version_type");
    QFont bold = FName->font();
    bold.setBold(true);
    FName->setFont(bold);
    layout->addWidget(FName);
    FVersions = new QTreeWidget(this);
    FVersions->setObjectName("lv_VersionInfo");
    FVersions->setRootIsDecorated(false);
    FVersions->setColumnCount(2);
    FVersions->header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    layout->addWidget(FVersions);
    FNotices = new QTextBrowser(this);
    FNotices->setObjectName("Lbl_Notices");
    // QTextBrowser hands web links to the desktop, but it doesn't count file: links as external
    // and loads those into itself.
    FNotices->setOpenExternalLinks(true);
    FNotices->setFixedHeight(120);
    layout->addWidget(FNotices);
    auto* close = new QPushButton(QString::fromStdString(localise_string("Close")), this);
    close->setObjectName("Bt_Close");
    connect(close, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(close, 0, Qt::AlignRight);
    resize(520, 420);
}

void TFrm_About::showEvent(QShowEvent* event) {
    Refresh();
    QDialog::showEvent(event);
}

// Produces seven rows in a fixed order: this program, the three family programs, then the three
// media libraries.
void TFrm_About::Refresh() {
    FName->setText(QString::fromStdString(RunningProduct().ProductNameWithVersion(false)));
    FVersions->setHeaderLabels({QString::fromStdString(localise_string("File")),
                                QString::fromStdString(localise_string("Version"))});
    // Without clearing, a second showing would append the same seven rows again. The header labels
    // survive clear().
    FVersions->clear();
    // The program as installed, or (run from elsewhere, a build folder) the one running.
    const std::string installed = ManagerProgramPath();
    const std::string self = FileExistsLong(installed) ? installed : GetModuleFileNameStr();
    AddRow(FileNamePart(self), FileVersion(self));
    for (const char* value : kFamilyProgramValues) {
        const std::string program = FamilyProgramPath(value);
        // Both tests are needed. A burn engine without a configured path may still be found in the
        // family's folder and then gets its version, while a configured path whose file is gone
        // goes to the other branch and reads "file not found".
        if (ConfiguredProgramPath(value).empty() && !FileExistsLong(program))
            AddRow(value, localise_string("not configured"));
        else
            AddRow(FileNamePart(program), FileVersion(program));
    }
    for (const char* library : kMediaLibraries) {
        // Calling an empty std::function throws, so a missing callback is treated like one that
        // reports nothing.
        const std::optional<std::string> version =
            FLibraryVersion ? FLibraryVersion(library) : std::nullopt;
        AddRow(library, version && !version->empty() ? *version : localise_string("none"));
    }
    // Setting the text on each refresh also brings the notices back after a followed licence link
    // has replaced them.
    FNotices->setHtml(NoticesHtml());
}

// Tells a missing file from one without a version: the first gives "file not found", the second
// "none". An empty reader, a reader that fails and an empty text all count as "none".
std::string TFrm_About::FileVersion(const std::string& path) const {
    if (!FileExistsLong(path)) return localise_string("file not found");
    std::string text;
    if (!FReadVersion || !FReadVersion(path, text) || text.empty()) return localise_string("none");
    std::replace(text.begin(), text.end(), ',', '.');
    return text;
}

// Making the item with the tree as its parent appends it and gives the tree ownership, so clear()
// deletes it later.
void TFrm_About::AddRow(const std::string& file, const std::string& version) {
    auto* row = new QTreeWidgetItem(FVersions);
    row->setText(0, QString::fromStdString(file));
    row->setText(1, QString::fromStdString(version));
}

} // namespace pelvor
