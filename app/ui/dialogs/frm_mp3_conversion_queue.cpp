#include "app/ui/dialogs/frm_mp3_conversion_queue.h"

#include <QCheckBox>
#include <QFont>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>

#include <algorithm>
#include <filesystem>
#include <functional>

#include "app/burn_sources.h"
#include "app/pelvor_project.h"
#include "app/ui/dialogs/mp3_conversion_row_delegate.h"
#include "app/user_prompt.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/pelvor_settings.h"
#include "foundation/ui_dispatcher.h"
#include "foundation/usable_processors.h"
#include "foundation/zel_product.h"
#include "platform/desktop_open.h"
#include "storage/path_text.h"

namespace pelvor {
namespace {

constexpr TBaseEntryStates kNotConverted =
    BS_ReadOnly | Bs_FromISOImage | Bs_FromPreviousSessions | Bs_Plugins;

// Where a file converts to: its place on the disc, below the MP3 folder, as ".mp3".
std::string WantedOutput(const std::string& folder, const TManagerFileEntry& entry) {
    const std::string onDisc =
        ChangeFileExt(ExcludeTrailingPathDelimiter(entry.MediaPath()), ".mp3");
    return JoinPath(folder, ImagePathToHost(onDisc).string());
}

// "a.mp3", else "a_1.mp3", "a_2.mp3"... whichever no other row of the run claimed.
std::string Unclaimed(const std::string& wanted, const std::set<std::string>& claimed) {
    std::string name = wanted;
    for (int n = 1; claimed.count(name); ++n)
        name = ChangeFileExt(wanted, "") + SafeFormat("_%d", n) + ".mp3";
    return name;
}

// Only this window writes the MP3 folder (it holds the folder's lock): a file there that no
// row of this run claimed is what an earlier conversion left.
void RemoveStaleOutput(const std::string& output, const std::set<std::string>& claimed) {
    std::error_code error;
    if (!claimed.count(output) && std::filesystem::is_regular_file(output, error))
        std::filesystem::remove(output, error);
}

std::string EarlierOutputKey(const TManagerFileEntry& entry) {
    return entry.OriginalPath + '\n' + entry.MediaPath();
}

// Sort key of a row: ended rows first, running ones last.
int SortRank(TGenericThreadState state) {
    switch (state) {
    case GTS_Canceled:
    case GTS_Finished:
    case GTS_Error:
        return 0;
    case GTS_Running:
        return 2;
    default:
        return 1;
    }
}

class TRowItem : public QListWidgetItem {
public:
    using QListWidgetItem::QListWidgetItem;
    bool operator<(const QListWidgetItem& other) const override {
        return SortRank(State(*this)) < SortRank(State(other));
    }

private:
    static TGenericThreadState State(const QListWidgetItem& item) {
        return static_cast<TGenericThreadState>(item.data(MR_State).toInt());
    }
};

std::string RowText(const VT_ManagerEntry& record) {
    const std::string name = record.ManagerEntry ? record.ManagerEntry->JolietName : std::string();
    switch (record.LastThreadState) {
    case GTS_InQueue:
        return SafeFormat("%s : %s", name, localise_string("In queue..."));
    case GTS_Running:
        return SafeFormat("%s : %s %.2f%% %s", name, localise_string("Converting, please wait..."),
                          record.ThreadProgress * 100, localise_string("done"));
    case GTS_Paused:
        return SafeFormat("%s : %s", name, localise_string("Paused"));
    case GTS_Finished:
        return SafeFormat("%s : %s", name, localise_string("Ready!"));
    case GTS_Error:
        return SafeFormat("%s : %s", name, localise_string("Error while openning the file"));
    default:
        return {};
    }
}

QString Text(const char* english) {
    return QString::fromStdString(localise_string(english));
}

} // namespace

// What a job leaves for the window; written by the worker before the queue reports the job
// ended.
struct TFrmMP3ConversionQueue::TOutcome {
    bool Succeeded = false;
    std::string Output;
};

struct TFrmMP3ConversionQueue::TRow {
    VT_ManagerEntry Record;
    TManagerFileEntry* Entry = nullptr;
    QListWidgetItem* Item = nullptr;
    std::shared_ptr<TOutcome> Outcome; // none when the row got no job
    std::string Reused;                // an earlier run's output, converted no more
    TConvertedFrom Source;             // the source as this run found it
    bool SourceMeasured = false;       // it could be examined
};

TFrmMP3ConversionQueue::TFrmMP3ConversionQueue(TMp3ConversionJobFactory factory, QWidget* parent)
    : QDialog(parent), FFactory(std::move(factory)),
      FQueue(std::make_unique<TGenericThreadQueuerContainer>("MP3 Conversion Threadlist")),
      FAlive(std::make_shared<bool>(true)) {
    setObjectName("FrmMP3ConversionQueue");
    setWindowTitle(Text("MP3 Conversion process"));
    setModal(true);
    resize(608, 424);

    auto* wait = new QLabel(Text("Please wait while your audio files are converted..."), this);
    wait->setObjectName("Lb_PleaseWait");
    wait->setAlignment(Qt::AlignHCenter);
    wait->setGeometry(8, 30, 592, 20);
    auto* burnNext = new QLabel(
        Text("Once the conversion is  complete the burning will begin automatically...."), this);
    burnNext->setObjectName("Lb_BurnNext");
    burnNext->setAlignment(Qt::AlignHCenter);
    burnNext->setGeometry(8, 60, 592, 20);

    LV_Conversion = new QListWidget(this);
    LV_Conversion->setObjectName("LV_Conversion");
    LV_Conversion->setToolTip(Text("Conversion status"));
    LV_Conversion->setUniformItemSizes(false);
    RowDelegate = new TMp3ConversionRowDelegate(LV_Conversion);
    LV_Conversion->setItemDelegate(RowDelegate);

    CB_DetailedView = new QCheckBox(Text("Show detailed view"), this);
    CB_DetailedView->setObjectName("CB_DetailedView");
    connect(CB_DetailedView, &QCheckBox::toggled, this, [this](bool on) { SetDetailedView(on); });

    Bt_Cancel = new QPushButton(Text("Cancel"), this);
    Bt_Cancel->setObjectName("Bt_Cancel");
    QFont bold = Bt_Cancel->font();
    bold.setBold(true);
    Bt_Cancel->setFont(bold);
    Bt_Cancel->resize(118, 50);
    connect(Bt_Cancel, &QPushButton::clicked, this, &QDialog::reject);

    Bt_PauseSelected = new QPushButton(Text("Pause selected"), this);
    Bt_PauseSelected->setObjectName("Bt_PauseSelected");
    connect(Bt_PauseSelected, &QPushButton::clicked, this,
            [this] { RequestFocusedJobState(GTS_Paused); });
    Bt_ResumeSelected = new QPushButton(Text("Resume selected"), this);
    Bt_ResumeSelected->setObjectName("Bt_ResumeSelected");
    connect(Bt_ResumeSelected, &QPushButton::clicked, this,
            [this] { RequestFocusedJobState(GTS_Running); });

    Lb_OpenTemporaryFolder =
        new QLabel("<a href=\"#\">" + Text("Open temporary folder...") + "</a>", this);
    Lb_OpenTemporaryFolder->setObjectName("Lb_OpenTemporaryFolder");
    connect(Lb_OpenTemporaryFolder, &QLabel::linkActivated, this, [this] {
        if (FProject) platform::OpenWithDesktop(FProject->Settings().MP3TemporaryFolder());
    });

    FQueue->SetSimultaneousThreads(std::min(UsableProcessorCount(), 8));
    // The queue reports on its own thread; the rows are touched on this one only.
    const std::weak_ptr<bool> alive = FAlive;
    FQueue->SetOnThreadStateChange([this, alive](TGenericThreadContainer& job) {
        const void* node = job.ThreadProcs().Node;
        UiDispatcher().Post([this, alive, node] {
            if (alive.lock()) ThreadChanged(node);
        });
    });
    FQueue->SetOnDone([this, alive](TGenericThreadQueuerContainer&) {
        UiDispatcher().Post([this, alive] {
            if (alive.lock()) QueueDone();
        });
    });
}

TFrmMP3ConversionQueue::~TFrmMP3ConversionQueue() {
    FAlive.reset();
    FQueue->SetOnThreadStateChange({});
    FQueue->SetOnDone({});
    FQueue.reset();
}

void TFrmMP3ConversionQueue::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    const int w = width(), h = height();
    LV_Conversion->setGeometry(8, 100, w - 16, h - 170);
    CB_DetailedView->setGeometry(8, h - 64, 200, 20);
    Bt_Cancel->move((w - Bt_Cancel->width()) / 2, h - 60);
    Bt_PauseSelected->setGeometry(8, h - 40, 110, 24);
    Bt_ResumeSelected->setGeometry(122, h - 40, 110, 24);
    Lb_OpenTemporaryFolder->setGeometry(w - 208, h - 40, 200, 20);
}

void TFrmMP3ConversionQueue::SetDetailedView(bool value) {
    RowDelegate->SetDetailedView(value);
    // Every row is measured again.
    LV_Conversion->doItemsLayout();
    LV_Conversion->viewport()->update();
}

bool TFrmMP3ConversionQueue::TakeFolderLock(const std::string& folder) {
    const std::string name =
        SafeFormat("MP3_FOLDER_%x", static_cast<unsigned>(std::hash<std::string>{}(folder)));
    if (!FFolderLock || FFolderLock->Name() != name)
        FFolderLock = std::make_unique<platform::TUnitLockFile>(name);
    // Held until the window goes: a burn engine may still be reading the folder.
    return FFolderLock->Held() || FFolderLock->TryAcquire();
}

bool TFrmMP3ConversionQueue::Execute(TPelvorProject& project) {
    FProject = &project;
    FFailedFiles.clear();
    const std::string folder = project.Settings().MP3TemporaryFolder();
    Bt_PauseSelected->hide();
    Bt_ResumeSelected->hide();
    CB_DetailedView->setChecked(true);
    SetDetailedView(true);

    MP3List.clear();
    project.RootDir().GetAllFiles(MP3List, true, kNotConverted);
    // The files the burn goes without are gone: none of them is converted.
    std::erase_if(MP3List, [&project](const TManagerFileEntry* entry) {
        return project.BurnedWithout().count(entry) != 0;
    });
    for (TManagerFileEntry* entry : MP3List)
        entry->ConvertedFile.clear();
    if (MP3List.empty()) return false;
    if (!TakeFolderLock(folder)) {
        UserPrompt().ShowMessage(
            localise_string("Another instance of the program is converting or burning MP3 files. "
                            "Please wait until it has finished."),
            RunningProduct().ProductNameWithVersion(false), mtWarning, {mbOK});
        return false;
    }
    if (project.MP3TargetBitrateKps() != FLastConversionBitrate) {
        project.CleanTemporaryFolder();
        FEarlierOutputs.clear();
        FLastConversionBitrate = project.MP3TargetBitrateKps();
    }

    ++FRunId;
    FRows.clear();
    LV_Conversion->clear();
    FQueue->SetQueueState(GTQS_Working);
    QTimer::singleShot(0, this, [this, run = FRunId] {
        if (run == FRunId) StartRows();
    });
    const bool accepted = exec() == QDialog::Accepted;
    if (!accepted) {
        FQueue->SetQueueState(GTQS_Cancelled);
        WaitForCancelledJobs();
        return false;
    }
    return CollectOutcomes();
}

void TFrmMP3ConversionQueue::StartRows() {
    std::set<std::string> claimed;
    for (TManagerFileEntry* entry : MP3List) {
        auto row = std::make_unique<TRow>();
        row->Entry = entry;
        row->Record.ManagerEntry = entry;
        row->Record.LastThreadState = GTS_InQueue;
        row->Item = new TRowItem(LV_Conversion);
        FRows.push_back(std::move(row));
        StartRow(*FRows.back(), claimed);
        RefreshItem(*FRows.back());
    }
    MP3List.clear();
    const bool anyJob = std::any_of(FRows.begin(), FRows.end(),
                                    [](const auto& row) { return row->Outcome != nullptr; });
    if (anyJob) {
        QueueDone(); // every job may have ended already
        return;
    }
    // Nothing runs, so nothing will report: the run ends here.
    accept();
}

bool TFrmMP3ConversionQueue::ReuseEarlierOutput(TRow& row,
                                                const std::set<std::string>& claimed) const {
    const auto earlier = FEarlierOutputs.find(EarlierOutputKey(*row.Entry));
    if (earlier == FEarlierOutputs.end() || !(earlier->second.Made == row.Source)) return false;
    const std::string& output = earlier->second.Output;
    std::error_code error;
    if (claimed.count(output) || !std::filesystem::is_regular_file(output, error)) return false;
    row.Reused = output;
    return true;
}

void TFrmMP3ConversionQueue::ForgetEarlierOutput(const std::string& output) {
    // The file is converted anew: until this run has converted it completely it holds
    // nothing an earlier run made (a cancel may leave it half written).
    std::erase_if(FEarlierOutputs, [&](const auto& item) { return item.second.Output == output; });
}

void TFrmMP3ConversionQueue::StartRow(TRow& row, std::set<std::string>& claimed) {
    std::error_code error;
    const std::optional<TSourceStamp> source = StampHostFile(row.Entry->OriginalPath);
    row.Source = {source.value_or(TSourceStamp{}), FProject->MP3TargetBitrateKps()};
    row.SourceMeasured = source.has_value();
    if (row.SourceMeasured && ReuseEarlierOutput(row, claimed)) {
        claimed.insert(row.Reused);
        row.Record.LastThreadState = GTS_Finished;
        row.Record.ThreadProgress = 1;
        return;
    }
    if (const auto earlier = FEarlierOutputs.find(EarlierOutputKey(*row.Entry));
        earlier != FEarlierOutputs.end()) {
        RemoveStaleOutput(earlier->second.Output, claimed);
        FEarlierOutputs.erase(earlier);
    }
    const std::string output =
        Unclaimed(WantedOutput(FProject->Settings().MP3TemporaryFolder(), *row.Entry), claimed);
    ForgetEarlierOutput(output);
    // What a cancelled or outdated conversion left under that name goes, so the new one
    // takes the name instead of a numbered one beside it.
    RemoveStaleOutput(output, claimed);
    // The files keep their folders on the disc; the converter writes into existing ones.
    std::filesystem::create_directories(std::filesystem::path(output).parent_path(), error);
    std::unique_ptr<IMp3ConversionJob> job = FFactory ? FFactory() : nullptr;
    if (!job || !job->Init(row.Entry->OriginalPath, output, FProject->MP3TargetBitrateKps()))
        return;
    claimed.insert(output);
    std::shared_ptr<IMp3ConversionJob> shared = std::move(job);
    auto outcome = std::make_shared<TOutcome>();
    TGenericThreadEventRec rec;
    rec.Init(
        shared, true, &row,
        [shared, outcome] {
            const bool ok = shared->Encode();
            outcome->Succeeded = ok;
            if (ok) outcome->Output = shared->OutputFilePath();
            return ok;
        },
        [shared] { return shared->Cancel(); }, [shared] { return shared->Pause(); },
        [shared] { return shared->Resume(); }, [shared] { return shared->Progress(); });
    row.Record.ThreadContainer = FQueue->Post(rec);
    if (!row.Record.ThreadContainer) return; // refused: the queue is going
    row.Outcome = std::move(outcome);
}

void TFrmMP3ConversionQueue::ThreadChanged(const void* node) {
    const auto found = std::find_if(FRows.begin(), FRows.end(),
                                    [node](const auto& row) { return row.get() == node; });
    if (found == FRows.end()) return;
    TRow& row = **found;
    row.Record.UpdateThreadState();
    RefreshItem(row);
    const TGenericThreadState state = row.Record.LastThreadState;
    if (state == GTS_InQueue || state == GTS_Paused || state == GTS_Error)
        LV_Conversion->sortItems();
}

void TFrmMP3ConversionQueue::RefreshItem(TRow& row) {
    row.Item->setData(MR_State, static_cast<int>(row.Record.LastThreadState));
    row.Item->setData(MR_Progress, row.Record.ThreadProgress);
    row.Item->setText(QString::fromStdString(RowText(row.Record)));
}

bool TFrmMP3ConversionQueue::EveryJobEnded() const {
    // Only the queue's reports count: it reports a job final once its work has returned
    // (or was cancelled before it began) and idle when a cancel dropped it before it was
    // admitted, and the rows show those states by the time the window closes.
    return std::all_of(FRows.begin(), FRows.end(), [](const auto& row) {
        if (!row->Outcome) return true;
        const TGenericThreadState state = row->Record.LastThreadState;
        return state == GTS_Idle || state == GTS_Canceled || state == GTS_Finished ||
               state == GTS_Error;
    });
}

void TFrmMP3ConversionQueue::QueueDone() {
    // A report of an earlier job may come while later ones still run or wait.
    if (FRows.empty() || !EveryJobEnded()) return;
    if (isVisible()) accept();
}

void TFrmMP3ConversionQueue::WaitForCancelledJobs() {
    // The workers go on until their cancel is applied; a later run must not meet them.
    UiDispatcher().RunPendingUntil([this] { return EveryJobEnded(); });
}

bool TFrmMP3ConversionQueue::CollectOutcomes() {
    for (const auto& row : FRows) {
        std::string output = row->Reused;
        if (row->Outcome && row->Outcome->Succeeded) {
            output = row->Outcome->Output;
            MeasureConvertedSource(*row);
        }
        if (output.empty()) {
            FFailedFiles.push_back(row->Entry->OriginalPath);
            continue;
        }
        row->Entry->ConvertedFile = output;
        FEarlierOutputs[EarlierOutputKey(*row->Entry)] = {output, row->Source};
    }
    if (FFailedFiles.empty()) return true;
    std::string list;
    for (const std::string& file : FFailedFiles)
        list += "\n" + file;
    UserPrompt().ShowMessage(localise_string("These files could not be converted to MP3:") + list,
                             RunningProduct().ProductNameWithVersion(false), mtError, {mbOK});
    return false;
}

void TFrmMP3ConversionQueue::MeasureConvertedSource(TRow& row) {
    // The source may have changed since the burn looked at it: the entry is measured again as
    // every source is, so the project's sizes (the capacity bar's among them) follow the
    // disc's file.
    bool changed = false;
    MeasureSourceAgain(*FProject, *row.Entry, changed);
}

void TFrmMP3ConversionQueue::RequestFocusedJobState(TGenericThreadState state) {
    const QListWidgetItem* item = LV_Conversion->currentItem();
    for (const auto& row : FRows)
        if (row->Item == item && row->Record.ThreadContainer)
            row->Record.ThreadContainer->SetNewThreadState(state);
}

} // namespace pelvor
