// The main window: the project's views with the panels of its mode, the main menu and its
// actions, the status bar (project file), and the project actions (new, open, save, save as)
// with the question about unsaved changes. The system's one localiser binds and translates
// this window and every other one at start-up.
#pragma once

#include <QList>
#include <QMainWindow>

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/pelvor_project.h"
#include "app/project_room.h"
#include "app/ui/controls/shell_browser.h"
#include "app/ui/views/project_views.h"
#include "app/ui/zel_tray_updater.h"
#include "foundation/localiser.h"
#include "foundation/pelvor_settings.h"
#include "foundation/ui/qt_localiser_components.h"
#include "platform/notification_bus.h"
#include "platform/unit_lock_file.h"

class QAction;
class QComboBox;
class QLabel;
class QSplitter;
class QMenu;
class QSystemTrayIcon;
class QTimer;
class QToolBar;
class QToolButton;
class QVBoxLayout;

namespace pelvor {

class TAudioPreview;
struct TBurnSources;
class TfrmProjectType;
class TfrmTrigger;
class TMediaInfos;
class TZELOpticalDriveSelector;
class TZELStackedProgressBar;

class TFrm_ManagerMain : public QMainWindow {
public:
    // `arguments`: the program's arguments without its name ("/co" exports the master
    // catalogue; "-ptype=" or one file are read by FirstActivation). The localiser starts
    // once the event loop runs.
    TFrm_ManagerMain(TPelvorSettings& settings, TPelvorProject& project,
                     std::vector<std::string> arguments, QWidget* parent = nullptr);
    ~TFrm_ManagerMain() override;

    TLocaliser& Localiser() { return *Localiser_; }
    TPelvorProject& Project() { return FProject; }
    TProjectViews& Views() { return *FViews; }
    // The update check ("Check for update") and its dialog.
    TZELTrayUpdater& Updater() { return *FUpdater; }
    TFrm_ZELTrayUpdater* UpdateForm() const { return FUpdateForm; }

    // Runs once: a "-ptype=" mode, else one file to open, else nothing; then the project's
    // mode is applied (99 asks the user for one).
    void FirstActivation();
    // Adds the depot's files to the project's root (a project without a mode gets one first)
    // and announces them; nothing while the depot is off. A depot notice arriving during an
    // import is not handled: the lines it announces wait for the next one.
    void ImportFileDepot();
    const std::string& DepotPath() const { return FDepotPath; }
    // Closes without asking about a changed project: a second termination signal came while
    // the first one's close was asking.
    void CloseWithoutQuestions();
    void SetDepotPath(std::string Path) { FDepotPath = std::move(Path); }
    // Shows the window for mode `Mode` (99: the user chooses), switching the project to it
    // and giving a new DVD-Video or Blu-ray project its folders.
    void ApplyProjectMode(std::uint8_t Mode);

    // ---- the project actions ----
    void Act_NewProjectExecute();
    void Act_OpenProjectExecute();
    // True when the project was written.
    bool Act_SaveProjectExecute();
    bool Act_SaveProjectAsExecute();
    void Man_MP3ConversionBitrateChange(int Index);
    // The MP3 list shows the project's rate.
    void ShowMP3Bitrate();

    // ---- quick access and tools ----
    static constexpr int kQuickAccessButtonCount = 6;
    // Binds each quick-access button to the action the settings name for it.
    void PlaceQuickAccessButtons();
    // The action a quick-access button runs, or null.
    QAction* QuickAccessAction(int Index) const;
    // Binds the button to the action and keeps the choice in the settings.
    void QuickAccessItemClick(int Index, const std::string& ActionName);
    void FillQuickAccessSelector();
    // Runs the settings program and waits for it (the window disabled meanwhile, its events
    // still handled), then takes the settings again.
    void Act_GeneralSettingsExecute();

    // ---- writer, speed and capacity display (main_window_writers.cpp) ----
    // The focused writer changed: previous sessions, medium label, media identifier, the
    // project's writer and speed, then the target list and the capacity display.
    void cb_WritersSelectionChange();
    void Cb_RefreshWritersClick();
    void CB_WriteSpeedsChange(int Index);
    void CB_ProjectTargetSizeChange(int Index);
    // The writer list set up for the mode and the settings, on the project's own writer and
    // speed when that writer is there (a reopened project names the one it was saved with).
    void ShowWritersFor(std::uint8_t Mode);
    // Tells the user that the opened project's writer is not connected, and which one shows.
    void SayProjectWriterAbsent(char Saved);
    // Refills the target-disc list for the mode and the focused writer's medium.
    void FillTargetSizeList();
    // The chosen target disc's capacity: seconds for an audio CD project, else bytes.
    std::int64_t UserTargetSize();
    // What the project is measured against on the writer (none: the target list alone).
    TProjectRoom RoomOn(const TMediaInfos* Writer);
    // The capacity bar, its caption and hint, and the file and folder counts.
    void UpdateProjectDetails();

    // ---- "Burn!" (main_window_burn.cpp) ----
    void Act_StartWriteExecute();
    // Stops the audio preview before a burn; set by the audio preview.
    std::function<void()> OnStopAudioPreview;

    // ---- the shell browser and the layout (main_window_layout.cpp) ----
    // Places the shell browser as a placement action does: hidden, top, bottom, left or right
    // (any other value: right).
    void UpdateBrowserAlign(TAlign Align);
    // The hide action reads "Show file explorer" while the browser is hidden.
    void Act_HideFileExplorerUpdate();
    // The browser takes half the window (left, right) or half the browsers panel (top,
    // bottom), each tree a third of its panel; the setting follows the placement.
    void FormResize();
    // Moving a splitter gives the trees their thirds again.
    void Splitter_BrowsersMoved();
    // The splitters' positions as the user moved them, given back after a mode whose panels
    // pushed them aside; without such a move the panels are laid out anew (FormResize).
    void KeepSplitterPositions();
    void RestoreSplitterPositions();

    // Whether this instance holds the marker that the manager runs (the first one does).
    bool HoldsPresenceMarker() const { return FAppMutex.Held(); }
    // The action of that component name, or null.
    QAction* Action(const QString& Name) const;

    // ---- parts, for the tests ----
    // The central panel: the shell browser and the project panel on the two sides of a splitter.
    QWidget* Pnl_Browsers;
    QSplitter* Splitter_Browsers;
    TShellBrowser* ShellBrowser;
    QWidget* Pnl_Project;
    QLabel* Lb_ProjectType;
    QLabel* StatusProjectFile;
    QWidget* Pnl_AudioPlayer;
    QWidget* Pnl_MP3Quality;
    QComboBox* Man_MP3ConversionBitrate;
    QToolButton *AudioTB_Up, *AudioTB_Down;
    // Play, Stop, Loop and the seek bar of the audio preview.
    TAudioPreview* AudioPreview;
    // Shown in the notification area where there is one, else the balloon at the window.
    QSystemTrayIcon* DepotTrayIcon;
    QTimer* DepotTrayTimer;
    TBalloonHint* DepotBalloon;
    QToolBar* TB_QuickAccessButtons;
    QMenu* PM_QuickAccessButtonsSelector;
    QToolButton* Bt_DriveTool;
    TZELOpticalDriveSelector* cb_Writers;
    QComboBox* CB_WriteSpeeds;
    QToolButton* Cb_RefreshWriters;
    QLabel* Lb_DiscStatus;
    QComboBox* CB_ProjectTargetSize;
    TZELStackedProgressBar* CapacityBar;
    // Status-bar panels: the medium's identifier (a button while a medium is in), the counts.
    QToolButton* StatusMediaID;
    QLabel* StatusCounts;
    // The window's balloon at the capacity bar (an empty project cannot be burned).
    TBalloonHint* ProjectBalloon;

protected:
    void showEvent(QShowEvent* Event) override;
    void closeEvent(QCloseEvent* Event) override;
    bool eventFilter(QObject* Watched, QEvent* Event) override;

private:
    void ConfigureLocaliser(std::vector<std::string> arguments);
    void BuildActions();
    void BuildPanels();
    void BindProjectEvents();
    // Asks whether to save a changed project: true when the caller may go on (No, or Yes and
    // the project was saved); an up-to-date project is not asked about.
    bool SettleUnsavedChanges();
    // New project after the question; true when it went on (the project is free to replace).
    bool NewProject();
    // True when the file was opened; else the user was told why.
    bool OpenProjectFile(const std::string& FileName);
    // Settles a changed project, asks for a project file and opens it; true when opened.
    bool OpenChosenProject();
    void AddSkeletonFolders(std::uint8_t Mode);
    void ShowModePanels(std::uint8_t Mode);
    void ShowProjectFile(const std::string& Location);
    void DoScanProgress(TManagerBaseEntry* Entry, TFileScanProgressOp Op, bool& Flag,
                        double Progress);
    void DoMainProjectChanged();
    void BuildWriterPanel(QWidget* central, QVBoxLayout* layout);
    void BuildCapacityBar(QWidget* central, QVBoxLayout* layout);
    // The medium and count panels, left of the permanent ones placed before them.
    void BuildMediumStatusPanels();
    // The previous sessions of the focused writer's medium: imported in a multisession
    // project, else the user may switch to one. True when the mode was switched.
    bool SettlePreviousSessions(TMediaInfos& Writer);
    // The medium's state; with `Room`, a project it does not fit is not ready to burn.
    void ShowMediumState(TMediaInfos* Writer, const TProjectRoom* Room = nullptr);
    void ShowEmptyProjectBalloon();
    // Takes the sizes of the project's files again and shows them where any changed.
    void ShowSourcesAsTheyAreNow();
    void ShowSources(const TBurnSources& Sources);
    // Why the writer's disc cannot take the project (no medium, not ready, medium
    // unsuitable); empty when it can. Its room is the burn hand-off's to judge.
    std::string BurnRefusal(TMediaInfos& Writer);
    // The writer as its list names it.
    std::string WriterCaption(const TMediaInfos& Writer) const;
    // The speed chosen for the writer, from its own speed list; empty for the image file.
    std::string WriterSpeed(TMediaInfos& Writer);
    // A sibling program (settings, erasing) that would not start, or (Program empty) that the
    // hive value `ValueName` does not set.
    void ReportProgramNotStarted(const std::string& Program, const std::string& ValueName);
    // Puts the shell browser beside the project panel and binds the placement actions.
    void BuildBrowsers();
    void BuildDepotTray();
    void BuildQuickAccessBar();
    void BindToolActions();
    void ShowDepotBalloon();
    void BuildUpdateCheck();
    std::string ApplicationTitle() const;
    // The browsers splitter, the project's trees and the shell browser's trees.
    std::array<QSplitter*, 3> LayoutSplitters() const;

    TPelvorSettings& settings_;
    TPelvorProject& FProject;
    std::vector<std::string> FArguments;
    bool FActivated = false;
    bool FClosingUnasked = false;
    // Declared after the localiser, so the binding goes first.
    std::unique_ptr<TLocaliser> Localiser_;
    std::unique_ptr<TQtLocaliserComponents> components_;
    TProjectViews* FViews;
    TfrmProjectType* FProjectTypeChooser;
    // Asks what to do when a name being added is taken; the project's events call it.
    TfrmTrigger* FConflictQuestion;
    std::array<QToolButton*, kQuickAccessButtonCount> FQuickAccessButtons{};
    std::string FDepotPath;
    std::unique_ptr<TZELTrayUpdater> FUpdater;
    TFrm_ZELTrayUpdater* FUpdateForm = nullptr;
    // Tells other programs that the manager runs; a second instance runs all the same.
    platform::TUnitLockFile FAppMutex{"MANAGER_RUNNING"};
    bool FImportingDepot = false;
    // Scans started and not yet done; the progress window shows while it is above 0.
    int FScanDepth = 0;
    std::chrono::steady_clock::time_point FProgressShownAt;
    TAlign FBrowserAlign = alRight;
    std::array<QList<int>, 3> FSplitterSizes;
    // -1 or 0: taken from the target list again.
    std::int64_t FUserTargetSize = -1;
    // The room the project leaves on its disc as the capacity display judged it last (below 0:
    // unknown), for the shell's fit states, which are asked at every paint of a row.
    std::int64_t FRoomLeft = -1;
    // From the start of opening a project file until its mode is applied: the capacity
    // display and the writer's balloon would judge a half-read project.
    bool FProjectIncomplete = false;
    bool FChangingWriter = false;
    // While the window puts an applied project on a writer: a writer it settles on for a
    // project naming none (or one not connected) is no change the user made.
    bool FPickingProjectWriter = false;
    // Last, so that it stops receiving before the window's parts go.
    std::unique_ptr<platform::TNotificationListener> FDepotListener;
};

} // namespace pelvor
