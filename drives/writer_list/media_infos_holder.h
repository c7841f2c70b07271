// The writer list: the destinations a project can be written to (the optical drives and,
// when asked, the image-file destination), each with the assessment of its medium against
// the current project mode.
//
// The list refreshes itself on a drive-check thread that connects the drive connector at
// first use, scans the drives and assesses every medium. While a check runs, the entries'
// assessments and the connector belong to that thread; the list itself may be read at any
// time. The end of a check reaches the user interface through the dispatcher, in this
// order: the sink is filled, DeviceParsing turns false, OnDeviceParsingDone is raised.
// Entries are shared, so the user interface may keep one that a check dropped.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "drives/transport/aspi.h"
#include "drives/writer_list/media_infos.h"
#include "drives/writer_list/writer_list_sink.h"

namespace pelvor {

struct TMediaInfosHolderEnvironment {
    TAspiEnvironment aspi;               // what the connector is built over
    std::string productKey;              // settings key; empty: the running product's
    IUiDispatcher* dispatcher = nullptr; // null: the installed one
    // Handles the user-interface thread's pending work while it waits for a check; without
    // it the wait ends when the check thread has posted its end.
    std::function<void()> processMessages;
};

class TMediaInfosHolder {
public:
    using TNotifyEvent = std::function<void(TMediaInfosHolder& Sender)>;

    explicit TMediaInfosHolder(TMediaInfosHolderEnvironment environment = {});
    // Waits for a running check to stop (it stops between two drives).
    ~TMediaInfosHolder();
    TMediaInfosHolder(const TMediaInfosHolder&) = delete;
    TMediaInfosHolder& operator=(const TMediaInfosHolder&) = delete;

    // Fills the sink, after a drive check when aRefreshFirst. The drive whose entry becomes
    // the current item: aDefaultDrive, else the drive of the sink's current entry.
    void FillComboBox(IWriterListSink* aWriterCombobox, bool aRefreshFirst, bool aAddISOOutput,
                      char aDefaultDrive = 0);
    // Starts a check unless one runs; answers whether one runs afterwards.
    bool StartDeviceParsing();
    bool DeviceParsing() const { return FParsing; }
    // Waits for a running check, then answers whether the connector is connected.
    bool Initialized();

    int Count() const;
    std::string Caption(int Index) const;
    // Null outside the list.
    std::shared_ptr<TMediaInfos> GetMediaInfo(int Index) const;

    // Selects the first entry of the drive with this letter, with the write speed of the
    // text (else the default for its disc kind); null when no entry has that letter.
    std::shared_ptr<TMediaInfos> SelectByDosDevice(char aDosDevice, std::string_view aWriteSpeed);
    void UnselectAllDevices();
    int SelectedCount() const;
    // Something is selected, and every selected entry can take the project now.
    bool WriteCanStart() const;
    // The entry last marked selected (null once nothing keeps it).
    std::shared_ptr<TMediaInfos> Selected() const { return FContext->Selected.lock(); }

    std::uint8_t AllowedBurnMode() const { return FContext->AllowedBurnMode; }
    // Set before a refill, never during a check.
    void SetAllowedBurnMode(std::uint8_t mode) { FContext->AllowedBurnMode = mode; }
    float DefaultCDWriteSpeed() const { return FContext->DefaultCDWriteSpeed; }
    void SetDefaultCDWriteSpeed(float value) { FContext->DefaultCDWriteSpeed = value; }
    float DefaultDVDWriteSpeed() const { return FContext->DefaultDVDWriteSpeed; }
    void SetDefaultDVDWriteSpeed(float value) { FContext->DefaultDVDWriteSpeed = value; }
    float DefaultBDWriteSpeed() const { return FContext->DefaultBDWriteSpeed; }
    void SetDefaultBDWriteSpeed(float value) { FContext->DefaultBDWriteSpeed = value; }
    bool AllowMultisessionWithDVDMinusR() const { return FAllowMultisessionWithDVDMinusR; }
    // Changes the process-wide table of disc kinds.
    void SetAllowMultisessionWithDVDMinusR(bool value);

    // Null until a check first connects.
    TAspi* AccessLayer() const { return FAspi.get(); }

    TNotifyEvent OnDeviceParsingDone;
    // Handed to the connector each time it connects.
    TAbstractAspi::TArrivalNotification OnDeviceArrivalOrRemoval;

private:
    struct TListEntry {
        std::string caption;
        std::shared_ptr<TMediaInfos> entry;
    };

    void DeviceParsingThread();
    bool ConnectAccessLayer();
    void ScanAndAssess();
    void ScanImageDestinationOnly();
    void AssessDevice(const std::shared_ptr<TAbstractDevice>& device);
    void Prune(bool keepFirstImageEntry);
    std::shared_ptr<TMediaInfos> FindByDosDevice(char letter) const;
    std::shared_ptr<TMediaInfos> PopulatedImageEntry();
    std::string CaptionFor(TAbstractDevice& device) const;
    std::vector<TWriterListItem> TargetItems(char defaultDrive, int& itemIndex) const;
    // Posts the end of a check: the sink shows `items` (when a sink waits for them),
    // DeviceParsing turns false and OnDeviceParsingDone is raised.
    void PostCheckEnd(std::vector<TWriterListItem> items, int itemIndex);
    void JoinFinishedThread();
    // The connector's own work (rescans on drive arrival) from the user-interface thread.
    void RunConnectorWork(std::function<void()> work);

    // Hands the connector's work to the user-interface thread, held back while a check
    // runs: during a check the connector belongs to the check thread.
    class TConnectorDispatcher : public IUiDispatcher {
    public:
        explicit TConnectorDispatcher(TMediaInfosHolder& holder) : FHolder(holder) {}
        void Post(std::function<void()> work) override;

    private:
        TMediaInfosHolder& FHolder;
    };

    TMediaInfosHolderEnvironment FEnvironment;
    IUiDispatcher& FDispatcher;
    std::shared_ptr<TWriterListContext> FContext = std::make_shared<TWriterListContext>();
    TConnectorDispatcher FConnectorDispatcher{*this};
    std::unique_ptr<TAspi> FAspi;

    mutable std::mutex FListLock;
    std::vector<TListEntry> FEntries;

    // Set on the user-interface thread, read by the check.
    mutable std::mutex FStateLock;
    std::condition_variable FCheckPosted;
    IWriterListSink* FTargetCombo = nullptr;
    char FDefaultDrive = 0;
    bool FAddISOOutput = false;
    bool FCheckEndPosted = false;
    std::vector<std::function<void()>> FHeldConnectorWork;

    std::thread FRefreshThread;
    std::atomic<bool> FParsing = false;
    std::atomic<bool> FInitialized = false;
    std::atomic<bool> FStopping = false;
    bool FAllowMultisessionWithDVDMinusR = false;
    // Work posted to the user-interface thread runs only while the holder lives.
    std::shared_ptr<int> FAlive = std::make_shared<int>(0);
};

} // namespace pelvor
