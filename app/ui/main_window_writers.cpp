// The main window's writer panel: the writer list, the speed list, the target-disc list and
// the capacity bar with its caption, following the project and the focused writer.
#include <QComboBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QScopedValueRollback>
#include <QStatusBar>
#include <QStyle>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

#include "app/project_modes.h"
#include "app/project_room.h"
#include "app/ui/controls/shell_browser.h"
#include "app/ui/controls/zel_stacked_progress_bar.h"
#include "app/ui/frm_manager_main.h"
#include "app/user_prompt.h"
#include "drives/device/write_speed_text.h"
#include "drives/ui/zel_optical_drive_selector.h"
#include "drives/writer_list/disc_kinds.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/size_texts.h"

namespace pelvor {
namespace {

// The target a medium of no listed kind defaults to, by its family.
struct TFamilyTarget {
    e_media_type Type;
    const char* Name;
};
constexpr TFamilyTarget kFamilyTargets[] = {
    {MT_CD, "CD-R 80"},
    {MT_DVD, "DVD+R SL (DVD-5)"},
    {MT_BD, "BD-25"},
};
// The image-file destination holds no disc; its target is the usual DVD (the list never
// shows the DVD-R rows, so the DVD+R row of the same size stands for it).
constexpr const char* kImageFileTarget = "DVD+R SL (DVD-5)";

// The pictures of the writer list, by status number (the last: no writer at all).
constexpr QStyle::StandardPixmap kStatusPictures[] = {
    QStyle::SP_DriveHDIcon,        // image file
    QStyle::SP_DialogApplyButton,  // CD suitable
    QStyle::SP_MessageBoxWarning,  // CD not suitable
    QStyle::SP_DialogApplyButton,  // DVD suitable
    QStyle::SP_MessageBoxWarning,  // DVD not suitable
    QStyle::SP_DialogApplyButton,  // other disc suitable
    QStyle::SP_MessageBoxWarning,  // other disc not suitable
    QStyle::SP_DialogOpenButton,   // tray open
    QStyle::SP_BrowserReload,      // becoming ready
    QStyle::SP_MessageBoxCritical, // used by another program
    QStyle::SP_MessageBoxWarning,  // no writable disc
    QStyle::SP_DriveCDIcon,        // no disc
    QStyle::SP_MessageBoxCritical, // the drive cannot write the disc
    QStyle::SP_MessageBoxQuestion, // no writer found
};

// What the writer list shows of a writer's name at least ("[D:] VENDOR MODEL").
constexpr int kWriterNameCharacters = 24;
// The lines the medium's state has room for beside the target list.
constexpr int kDiscStatusLines = 2;

// The section colours of the main window's bar: previous sessions, then the project.
constexpr TColor kSectionColours[][2] = {{0xFF9D3C, 0xFFC891}, {0x3DF737, 0x9BFF9B}};

QString TranslatedWriterText(const char* text) {
    return QString::fromStdString(localise_string(text));
}

// The words of the capacity display, by the unit the project is measured in.
struct TRoomWords {
    const char* Amount;
    const char* Left;
    const char* Exceeding;
    const char* LeftWord;
};
constexpr TRoomWords kDurationWords{"Project duration", "Available duration", "Exceeding duration",
                                    "remaining"};
constexpr TRoomWords kSizeWords{"Project size", "Free size", "Exceeding size", "free"};

// The target list as wide as the longest disc name of any mode: its names are never cut, and
// a change of mode moves nothing.
void FitToEveryTarget(QComboBox& targets) {
    for (const TDiscInfos& kind : DiscInfosTable())
        if (kind.ShowInList) targets.addItem(QString::fromStdString(kind.Name));
    targets.setSizeAdjustPolicy(QComboBox::AdjustToContents);
    targets.setMinimumWidth(targets.sizeHint().width());
    targets.clear();
}

// The project's counts for the status bar: one file or folder is no plural. Each text is
// a catalogue key of its own.
std::string CountsText(std::int32_t files, std::int32_t folders) {
    if (files == 1 && folders == 1)
        return Format(localise_string("%d file, %d folder"), files, folders);
    if (files == 1) return Format(localise_string("%d file, %d folders"), files, folders);
    if (folders == 1) return Format(localise_string("%d files, %d folder"), files, folders);
    return Format(localise_string("%d files, %d folders"), files, folders);
}

// The status text without the indentation it carries after its line breaks.
std::string WithoutIndentedBreaks(std::string text) {
    for (std::size_t at; (at = text.find("\r    ")) != std::string::npos;)
        text.erase(at, 5);
    return text;
}

// The bar's caption: what the project uses and leaves, or why it cannot go on the disc: its
// size, a layout that fails, or (as the writer's state says) a disc that cannot take it.
std::string CapacityCaption(const TProjectRoom& room, const TMediaInfos* writer) {
    const auto amount = [&room](std::int64_t value) { return RoomAmountText(room, value); };
    if (room.WouldNotPlay) return WouldNotPlayText();
    if (room.Fits()) {
        const TRoomWords& words = room.Audio ? kDurationWords : kSizeWords;
        return Format("%s %s, %s %s", amount(room.Amount), localise_string("used"),
                      amount(room.Left()), localise_string(words.LeftWord));
    }
    if (room.TooBig()) return TooBigText(room);
    if (room.LayoutFails) return LayoutFailureText();
    // Only a disc read in a writer refuses the project; its state may say "Not ready:" itself.
    const std::string notReady = localise_string("Not ready:");
    const std::string status =
        WithoutIndentedBreaks(writer->MediaInsertedDetails().ReadyStatusAsString());
    return status.rfind(notReady, 0) == 0 ? status : notReady + " " + status;
}

} // namespace

void TFrm_ManagerMain::BuildWriterPanel(QWidget* central, QVBoxLayout* layout) {
    cb_Writers = new TZELOpticalDriveSelector(central);
    cb_Writers->setObjectName("cb_Writers");
    CB_WriteSpeeds = new QComboBox(central);
    CB_WriteSpeeds->setObjectName("CB_WriteSpeeds");
    Cb_RefreshWriters = new QToolButton(central);
    Cb_RefreshWriters->setObjectName("Cb_RefreshWriters");
    Cb_RefreshWriters->setText(TranslatedWriterText("Refresh"));
    Lb_DiscStatus = new QLabel(central);
    Lb_DiscStatus->setObjectName("Lb_DiscStatus");
    CB_ProjectTargetSize = new QComboBox(central);
    CB_ProjectTargetSize->setObjectName("CB_ProjectTargetSize");
    // The rows' widths never follow what they show (a writer's name, the medium's state, the
    // mode's discs), so the panels beside them keep theirs: the writer list shows a name of
    // some length at least, the state takes the room left of the target list and breaks onto
    // a second line, kept for it so that the panels below never move; its hint holds it
    // whole where even two lines are too short.
    cb_Writers->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cb_Writers->setMinimumContentsLength(kWriterNameCharacters);
    Lb_DiscStatus->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    Lb_DiscStatus->setWordWrap(true);
    Lb_DiscStatus->setMinimumHeight(kDiscStatusLines * Lb_DiscStatus->fontMetrics().lineSpacing());
    FitToEveryTarget(*CB_ProjectTargetSize);
    auto* writer = new QHBoxLayout;
    writer->addWidget(cb_Writers, 1);
    writer->addWidget(CB_WriteSpeeds);
    writer->addWidget(Cb_RefreshWriters);
    layout->addLayout(writer);
    auto* medium = new QHBoxLayout;
    medium->addWidget(Lb_DiscStatus, 1);
    medium->addWidget(CB_ProjectTargetSize);
    layout->addLayout(medium);

    std::vector<QPixmap> pictures;
    for (const QStyle::StandardPixmap picture : kStatusPictures)
        pictures.push_back(style()->standardIcon(picture).pixmap(24, 24));
    cb_Writers->SetImages(std::move(pictures));
    cb_Writers->SetWriteSpeedCombo(CB_WriteSpeeds);
    cb_Writers->SetDriveRefreshControl(Cb_RefreshWriters);
    cb_Writers->installEventFilter(this);
    cb_Writers->OnSelectionChange = [this](TZELOpticalDriveSelector&) {
        cb_WritersSelectionChange();
    };
    connect(Cb_RefreshWriters, &QToolButton::clicked, this, [this] { Cb_RefreshWritersClick(); });
    connect(CB_WriteSpeeds, &QComboBox::activated, this,
            [this](int index) { CB_WriteSpeedsChange(index); });
    connect(CB_ProjectTargetSize, &QComboBox::activated, this,
            [this](int index) { CB_ProjectTargetSizeChange(index); });
}

void TFrm_ManagerMain::BuildMediumStatusPanels() {
    StatusMediaID = new QToolButton(statusBar());
    StatusMediaID->setObjectName("StatusMediaID");
    StatusMediaID->setAutoRaise(true);
    StatusCounts = new QLabel(statusBar());
    StatusCounts->setObjectName("StatusCounts");
    statusBar()->addWidget(StatusMediaID);
    statusBar()->addWidget(StatusCounts);
}

void TFrm_ManagerMain::BuildCapacityBar(QWidget* central, QVBoxLayout* layout) {
    CapacityBar = new TZELStackedProgressBar(central);
    CapacityBar->setObjectName("CapacityBar");
    CapacityBar->setFixedHeight(25);
    CapacityBar->SetReflection(false);
    QFont font("Tahoma");
    font.setBold(true);
    font.setPixelSize(12);
    CapacityBar->setFont(font);
    CapacityBar->SetBackgroundColor(0xFFFFFF);
    CapacityBar->SetBackgroundColorTo(0xE2E2E2);
    CapacityBar->SetOverloadColor(0x9D9DFF);
    CapacityBar->SetOverloadColorTo(0x4848FF);
    CapacityBar->SetBorderColor(0x757575);
    for (const auto& [from, to] : kSectionColours) {
        TZELStackedProgressBarSection& section = CapacityBar->Sections().Add();
        section.SetGradientColor(from);
        section.SetGradientColorTo(to);
    }
    layout->addWidget(CapacityBar);
    ProjectBalloon = new TBalloonHint(this);
}

bool TFrm_ManagerMain::eventFilter(QObject* watched, QEvent* event) {
    // The writer's balloon waits until an opening project is whole: re-enabled after the
    // progress window, the list would otherwise greet the mouse with a warning.
    if (watched == cb_Writers && event->type() == QEvent::Enter && FProjectIncomplete) return true;
    return QMainWindow::eventFilter(watched, event);
}

void TFrm_ManagerMain::cb_WritersSelectionChange() {
    // Switching to a multisession project from here refills the list, which selects again.
    if (FChangingWriter) return;
    FChangingWriter = true;
    const auto writer = cb_Writers->FocusedDrive();
    if (FProject.ProjectMode() == PM_Multisession) FProject.RemoveImportedSessions();
    const bool switched = writer && SettlePreviousSessions(*writer);
    FChangingWriter = false;
    if (switched) {
        // The multisession project imports the earlier sessions of the same writer.
        cb_WritersSelectionChange();
        return;
    }
    ShowMediumState(writer.get());
    if (writer && !writer->IsISO()) {
        const bool upToDate = FProject.UpToDate();
        FProject.SetDefaultWriter(writer->DosDevice());
        if (CB_WriteSpeeds->currentIndex() > 0)
            FProject.SetDefaultWriteSpeed(CB_WriteSpeeds->currentText().toStdString());
        if (FPickingProjectWriter && upToDate) FProject.SetUpToDate(true);
    }
    FillTargetSizeList();
}

bool TFrm_ManagerMain::SettlePreviousSessions(TMediaInfos& writer) {
    TMediaInsertedDetails& details = writer.MediaInsertedDetails();
    const TMultisessionDiscStatus status = details.MultisessionStatus();
    if (status != Ms_ImportPreviousSessions && status != Ms_AskForImport) return false;
    if (FProject.ProjectMode() == PM_Multisession) {
        UserPrompt().ShowProgress(localise_string("Importing previous sessions, please wait..."));
        FProject.GetFsFromImageTree(details.PrevisousSessions(), Bs_FromPreviousSessions, nullptr);
        UserPrompt().HideProgress();
        FViews->Refresh();
        return false;
    }
    if (UserPrompt().Ask("Dlg_SwitchToMultisession") == mrYes) {
        details.SetMultisessionStatus(Ms_ImportPreviousSessions);
        ApplyProjectMode(PM_Multisession);
        // Saved now, the project would be a multisession one.
        FProject.SetUpToDate(false);
        return true;
    }
    details.SetMultisessionStatus(Ms_SkipPreviousSession);
    details.Populate();
    return false;
}

void TFrm_ManagerMain::ShowMediumState(TMediaInfos* writer, const TProjectRoom* room) {
    if (!writer) {
        Lb_DiscStatus->clear();
        Lb_DiscStatus->setToolTip({});
        StatusMediaID->setText("---");
        StatusMediaID->setEnabled(false);
        return;
    }
    const TMediaInsertedDetails& details = writer->MediaInsertedDetails();
    std::string status = WithoutIndentedBreaks(details.ReadyStatusAsString());
    // A disc the project does not fit is no more ready to burn than the bar and "Burn!" say.
    if (room && details.Suitable() && room->WouldNotPlay)
        status = localise_string("Not ready:") + " " + WouldNotPlayText();
    else if (room && details.Suitable() && (room->TooBig() || room->LayoutFails))
        status = localise_string("Not ready:") + " " +
                 (room->LayoutFails ? LayoutFailureText() : TooBigText(*room));
    const std::string& kind = details.DiscInformation().Name;
    const bool kindKnown = !kind.empty() && kind != DiscInfosOf(TDiscKind::NoDisk).Name;
    const QString state =
        QString::fromStdString(kindKnown ? Format("%s -> %s", kind, status) : status);
    Lb_DiscStatus->setText(state);
    Lb_DiscStatus->setToolTip(state);
    const bool medium = details.ReadyStatus() != READYSTATUS_NOMEDIA;
    StatusMediaID->setEnabled(medium);
    StatusMediaID->setText(medium ? TranslatedWriterText("Media ID:") +
                                        QString::fromStdString(details.MediaID())
                                  : QString("---"));
}

void TFrm_ManagerMain::ShowWritersFor(std::uint8_t mode) {
    const char saved = FProject.NamedWriter();
    const char named = FProject.DefaultWriter();
    const std::string speed = FProject.DefaultWriteSpeed();
    const QScopedValueRollback picking(FPickingProjectWriter, true);
    {
        // The writer focused before is not the project's: it neither becomes the project's
        // writer nor asks about its disc.
        const QScopedValueRollback quiet(FChangingWriter, FChangingWriter || named != 0);
        cb_Writers->SetMultiselect(settings_.Be_EnableMultiInstance);
        cb_Writers->SetAllowMultisessionWithDVDMinusR(settings_.Be_AllowMultisessionWithDVDMinusR);
        cb_Writers->SetProjectMode(mode);
    }
    if (named != 0 && !cb_Writers->SelectByDosDevice(named, speed)) {
        cb_WritersSelectionChange();
        if (saved != 0 && !FProject.ProjectFileLocation.empty()) SayProjectWriterAbsent(saved);
    }
}

void TFrm_ManagerMain::SayProjectWriterAbsent(char saved) {
    const auto shown = cb_Writers->FocusedDrive();
    std::string text = Format(localise_string("The project was saved for the writer %s:, which "
                                              "is not connected."),
                              std::string(1, saved));
    if (shown)
        text += "\n\n" + Format(localise_string("It is shown on the writer %s:."),
                                std::string(1, shown->DosDevice()));
    UserPrompt().ShowMessage(text, ApplicationTitle(), mtWarning, {mbOK});
}

void TFrm_ManagerMain::Cb_RefreshWritersClick() {
    cb_Writers->PopulateWriterList();
    ShowSourcesAsTheyAreNow();
}

void TFrm_ManagerMain::CB_WriteSpeedsChange(int index) {
    const auto writer = cb_Writers->FocusedDrive();
    if (!writer || index < 0) return;
    const std::string text = CB_WriteSpeeds->itemText(index).toStdString();
    writer->MediaInsertedDetails().SetDefaultSpeed(SpeedTextToFloat(text));
    if (!writer->IsISO() && index > 0) FProject.SetDefaultWriteSpeed(text);
}

void TFrm_ManagerMain::CB_ProjectTargetSizeChange(int) {
    FUserTargetSize = 0;
    UpdateProjectDetails();
}

void TFrm_ManagerMain::FillTargetSizeList() {
    const QString remembered = CB_ProjectTargetSize->currentIndex() >= 0
                                   ? CB_ProjectTargetSize->currentText()
                                   : QString::fromStdString(settings_.Man_DefaultTargetDiscType());
    const QSignalBlocker quiet(CB_ProjectTargetSize);
    CB_ProjectTargetSize->clear();
    const TDiscInfosTable table = DiscInfosTable();
    for (std::size_t row = 0; row < table.size(); ++row)
        if (table[row].ShowInList &&
            table[row].ProjectModeCompatible.Contains(FProject.ProjectMode()))
            CB_ProjectTargetSize->addItem(QString::fromStdString(table[row].Name),
                                          static_cast<int>(row));

    int chosen = -1;
    if (const auto writer = cb_Writers->FocusedDrive()) {
        const TDiscInfos& kind = writer->MediaInsertedDetails().DiscInformation();
        chosen = CB_ProjectTargetSize->findText(QString::fromStdString(kind.Name));
        if (chosen < 0 && writer->IsISO())
            chosen = CB_ProjectTargetSize->findText(kImageFileTarget);
        for (const TFamilyTarget& family : kFamilyTargets)
            if (chosen < 0 && family.Type == kind.EMediaType)
                chosen = CB_ProjectTargetSize->findText(family.Name);
    }
    if (chosen < 0) chosen = CB_ProjectTargetSize->findText(remembered);
    if (chosen < 0 && CB_ProjectTargetSize->count() > 0) chosen = 0;
    // Another disc has another capacity.
    if (CB_ProjectTargetSize->itemText(chosen) != remembered) FUserTargetSize = 0;
    CB_ProjectTargetSize->setCurrentIndex(chosen);
    UpdateProjectDetails();
}

std::int64_t TFrm_ManagerMain::UserTargetSize() {
    const int count = CB_ProjectTargetSize->count();
    if (FUserTargetSize <= 0 && count > 0) {
        const int index = std::clamp(CB_ProjectTargetSize->currentIndex(), 0, count - 1);
        const QSignalBlocker quiet(CB_ProjectTargetSize);
        CB_ProjectTargetSize->setCurrentIndex(index);
        const auto row = static_cast<std::size_t>(CB_ProjectTargetSize->itemData(index).toInt());
        const TDiscInfosTable table = DiscInfosTable();
        if (row < table.size())
            FUserTargetSize = FProject.ProjectMode() == PM_AudioCD ? table[row].EmptyMediaDuration
                                                                   : table[row].EmptyMediaSize;
    }
    return FUserTargetSize;
}

TProjectRoom TFrm_ManagerMain::RoomOn(const TMediaInfos* writer) {
    return ProjectRoom(FProject, writer, UserTargetSize());
}

void TFrm_ManagerMain::UpdateProjectDetails() {
    if (FProject.ProjectMode() == PM_None || FProjectIncomplete) return;
    const auto writer = cb_Writers->FocusedDrive();
    const TProjectRoom room = RoomOn(writer.get());
    const TRoomWords& words = room.Audio ? kDurationWords : kSizeWords;
    const std::int64_t previous = room.Audio ? 0 : FProject.ImportedFileSize();
    const auto amount = [&room](std::int64_t value) { return RoomAmountText(room, value); };
    const auto line = [](const char* label, const std::string& value) {
        return localise_string(label) + ": " + value;
    };
    const std::string hint =
        line("Disk usage", room.Audio ? std::string("0 Min.") : SizeToText(previous)) + "\n" +
        line(words.Amount, amount(room.Amount)) + "\n" + line(words.Left, amount(room.Left())) +
        "\n" + line(words.Exceeding, amount(room.Exceeding()));
    // The bar fills with what the disc must hold, so that it turns red where the project no
    // longer fits.
    CapacityBar->SetMax(room.Capacity);
    CapacityBar->Sections().Sections(0).SetLength(previous);
    CapacityBar->Sections().Sections(1).SetLength(
        std::max<std::int64_t>(room.Needed - previous, 0));
    CapacityBar->SetCaption(QString::fromStdString(CapacityCaption(room, writer.get())));
    CapacityBar->setToolTip(QString::fromStdString(hint));
    StatusCounts->setText(QString::fromStdString(
        CountsText(FProject.RootDir().FileCount(true), FProject.RootDir().FolderCount(true))));
    ShowMediumState(writer.get(), &room);
    FRoomLeft = room.Capacity < 0 ? -1 : room.Left();
    ShellBrowser->ShellList->viewport()->update();
}

} // namespace pelvor
