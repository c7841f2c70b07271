// The window that converts an MP3 project's audio files before a burn: one row per file, one
// conversion job per row on the window's own job queue, the window closing by itself once
// every job has ended. It is made once and reused for every burn; the converted files stay
// in the MP3 folder until a burn at another bit rate empties it, and a later burn reuses one
// only when its source is as it was then (else it converts it again under the same name). While an
// instance converts or burns from that folder it holds a lock on it, so a second instance cannot
// empty it.
#pragma once

#include <QDialog>

#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/mp3_conversion_job.h"
#include "app/vt_manager_entry.h"
#include "foundation/generic_thread_queuer.h"
#include "foundation/source_stamp.h"
#include "platform/unit_lock_file.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;

namespace pelvor {

class TPelvorProject;
class TMp3ConversionRowDelegate;

class TFrmMP3ConversionQueue : public QDialog {
public:
    explicit TFrmMP3ConversionQueue(TMp3ConversionJobFactory Factory, QWidget* parent = nullptr);
    ~TFrmMP3ConversionQueue() override;

    // Converts every audio file of the project into the MP3 folder. True when every file
    // was converted (each entry then names its converted file); false when there was
    // nothing to convert, the user cancelled, the folder is in use by another instance, or
    // a file failed (the failed files are shown).
    bool Execute(TPelvorProject& Project);

    TGenericThreadQueuerContainer& Queue() { return *FQueue; }
    std::int32_t LastConversionBitrate() const { return FLastConversionBitrate; }
    // The source files that did not convert in the last run.
    const std::vector<std::string>& FailedFiles() const { return FFailedFiles; }
    // Requests a state for the job of the focused row ("Pause selected", "Resume selected").
    void RequestFocusedJobState(TGenericThreadState State);
    void SetDetailedView(bool Value);

    // ---- parts, for the tests ----
    QListWidget* LV_Conversion;
    TMp3ConversionRowDelegate* RowDelegate;
    QCheckBox* CB_DetailedView;
    QPushButton *Bt_Cancel, *Bt_PauseSelected, *Bt_ResumeSelected;
    QLabel* Lb_OpenTemporaryFolder;

protected:
    void resizeEvent(QResizeEvent* Event) override;

private:
    struct TRow;
    struct TOutcome;
    // A source as a conversion found it, at the bit rate it was converted at: a file
    // replaced, even by one of the same size and times, differs (source_stamp.h).
    struct TConvertedFrom {
        TSourceStamp Source;
        std::int32_t BitrateKps = 0;
        bool operator==(const TConvertedFrom&) const = default;
    };
    struct TEarlierOutput {
        std::string Output;
        TConvertedFrom Made;
    };

    bool TakeFolderLock(const std::string& Folder);
    void StartRows();
    void StartRow(TRow& Row, std::set<std::string>& Claimed);
    bool ReuseEarlierOutput(TRow& Row, const std::set<std::string>& Claimed) const;
    void ForgetEarlierOutput(const std::string& Output);
    void MeasureConvertedSource(TRow& Row);
    bool PostJob(TRow& Row);
    void ThreadChanged(const void* Node);
    void RefreshItem(TRow& Row);
    void QueueDone();
    bool EveryJobEnded() const;
    bool CollectOutcomes();
    void WaitForCancelledJobs();

    TMp3ConversionJobFactory FFactory;
    std::unique_ptr<TGenericThreadQueuerContainer> FQueue;
    std::unique_ptr<platform::TUnitLockFile> FFolderLock;
    std::int32_t FLastConversionBitrate = 0;
    TPelvorProject* FProject = nullptr;
    std::vector<TManagerFileEntry*> MP3List;
    std::vector<std::unique_ptr<TRow>> FRows;
    // Outputs of earlier runs that converted completely, by source and place on the disc,
    // with what they were made from: reused only for the same source at the same rate.
    std::map<std::string, TEarlierOutput> FEarlierOutputs;
    std::vector<std::string> FFailedFiles;
    // Tells queued events of an earlier run, or of a window gone, apart.
    std::uint64_t FRunId = 0;
    std::shared_ptr<bool> FAlive;
};

} // namespace pelvor
