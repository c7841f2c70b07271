/*
 * Runs the drive check behind the writer list and hands its outcome to the user interface.
 * FillComboBox notes the sink and options and starts a check thread, which connects, scans,
 * assesses the destinations, prunes the list and posts the end through the dispatcher. FListLock
 * guards the entries and FStateLock the hand-over between the threads; scans and assessments run
 * with neither held. FParsing stays true from the start until the posted end clears it, and
 * connector work that arrives in between waits for that moment. FAlive lets posted work notice
 * that the holder has gone.
 */
#include "drives/writer_list/media_infos_holder.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <system_error>
#include <utility>

#include "drives/device/abstract_device.h"
#include "drives/device/write_speed_text.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/log.h"
#include "foundation/zel_product.h"

namespace pelvor {
namespace {

std::string TrimmedInfo(std::string_view text) {
    const auto first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const auto last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::string LetterText(char letter) {
    return std::string(1, letter);
}

} // namespace

// FEnvironment is declared before FDispatcher and so is filled first; the dispatcher is read from
// it because the parameter has been moved from by then.
TMediaInfosHolder::TMediaInfosHolder(TMediaInfosHolderEnvironment environment)
    : FEnvironment(std::move(environment)),
      FDispatcher(FEnvironment.dispatcher ? *FEnvironment.dispatcher : UiDispatcher()) {}

// The order matters: the check is stopped first, while the members it uses still exist, then the
// list drops its entries, then the connector goes, and the alive token last.
TMediaInfosHolder::~TMediaInfosHolder() {
    OnDeviceParsingDone = nullptr;
    FStopping = true;
    if (FRefreshThread.joinable()) {
        if (FRefreshThread.get_id() == std::this_thread::get_id())
            FRefreshThread.detach(); // a handler run inline at the check's very end
        else
            FRefreshThread.join();
    }
    {
        const std::lock_guard lock(FListLock);
        FEntries.clear();
    }
    // The connector's change thread posts through this holder until the connector is gone.
    FAspi.reset();
    // Work still queued in the dispatcher finds its weak token expired and returns without
    // touching the holder.
    FAlive.reset();
}

// ---- the list ---------------------------------------------------------------------------

int TMediaInfosHolder::Count() const {
    const std::lock_guard lock(FListLock);
    return static_cast<int>(FEntries.size());
}

std::string TMediaInfosHolder::Caption(int Index) const {
    const std::lock_guard lock(FListLock);
    if (Index < 0 || Index >= static_cast<int>(FEntries.size())) return {};
    return FEntries[static_cast<std::size_t>(Index)].caption;
}

std::shared_ptr<TMediaInfos> TMediaInfosHolder::GetMediaInfo(int Index) const {
    const std::lock_guard lock(FListLock);
    if (Index < 0 || Index >= static_cast<int>(FEntries.size())) return nullptr;
    return FEntries[static_cast<std::size_t>(Index)].entry;
}

std::shared_ptr<TMediaInfos> TMediaInfosHolder::FindByDosDevice(char letter) const {
    // Zero stands for no letter, which the image-file entry and letterless drives share, so it
    // must match nothing.
    if (letter == 0) return nullptr;
    const std::lock_guard lock(FListLock);
    for (const TListEntry& listed : FEntries)
        if (listed.entry->DosDevice() == letter) return listed.entry;
    return nullptr;
}

std::shared_ptr<TMediaInfos> TMediaInfosHolder::SelectByDosDevice(char aDosDevice,
                                                                  std::string_view aWriteSpeed) {
    const std::shared_ptr<TMediaInfos> entry = FindByDosDevice(aDosDevice);
    if (!entry) return nullptr;
    TMediaInsertedDetails& details = entry->MediaInsertedDetails();
    // An empty text means no preference: the default then follows the type found at the last
    // assessment, and is 0 for a type that is neither CD, DVD nor BD.
    details.SetDefaultSpeed(aWriteSpeed.empty()
                                ? FContext->DefaultSpeedFor(details.DiscInformation().EMediaType)
                                : SpeedTextToFloat(aWriteSpeed));
    // SetSelected makes its entry the last selected one even when clearing, so the chosen entry
    // has to be marked after the others are cleared.
    UnselectAllDevices();
    entry->SetSelected(true);
    return entry;
}

void TMediaInfosHolder::UnselectAllDevices() {
    const std::lock_guard lock(FListLock);
    for (const TListEntry& listed : FEntries)
        listed.entry->SetSelected(false);
}

int TMediaInfosHolder::SelectedCount() const {
    const std::lock_guard lock(FListLock);
    return static_cast<int>(std::count_if(FEntries.begin(), FEntries.end(),
                                          [](const TListEntry& e) { return e.entry->Selected(); }));
}

bool TMediaInfosHolder::WriteCanStart() const {
    const std::lock_guard lock(FListLock);
    bool anySelected = false;
    for (const TListEntry& listed : FEntries) {
        if (!listed.entry->Selected()) continue;
        if (!listed.entry->MediaInsertedDetails().Suitable()) return false;
        anySelected = true;
    }
    return anySelected;
}

void TMediaInfosHolder::SetAllowMultisessionWithDVDMinusR(bool value) {
    // Entries keep a copy of their table row, so a change takes effect on them at their next
    // assessment.
    FAllowMultisessionWithDVDMinusR = value;
    SetMultisessionWithDvdMinusR(value);
}

// ---- starting and waiting -----------------------------------------------------------------

void TMediaInfosHolder::FillComboBox(IWriterListSink* aWriterCombobox, bool aRefreshFirst,
                                     bool aAddISOOutput, char aDefaultDrive) {
    char defaultDrive = aDefaultDrive;
    if (defaultDrive == 0 && aWriterCombobox) {
        const std::shared_ptr<TMediaInfos> current = aWriterCombobox->CurrentEntry();
        if (current && !current->IsISO()) defaultDrive = current->DosDevice();
    }
    {
        // Stored before the check starts, because the check thread reads all three under this
        // lock.
        const std::lock_guard lock(FStateLock);
        FTargetCombo = aWriterCombobox;
        FAddISOOutput = aAddISOOutput;
        FDefaultDrive = defaultDrive;
    }
    if (aRefreshFirst) {
        if (aWriterCombobox)
            aWriterCombobox->ShowChecking(localise_string("Checking burners, please wait..."));
        StartDeviceParsing();
        return;
    }
    if (!aWriterCombobox) return;
    int itemIndex = 0;
    std::vector<TWriterListItem> items = TargetItems(defaultDrive, itemIndex);
    {
        const std::lock_guard lock(FStateLock);
        if (FTargetCombo == aWriterCombobox) FTargetCombo = nullptr;
    }
    aWriterCombobox->ShowItems(std::move(items), itemIndex);
}

// Assigning to a std::thread that is still joinable ends the program, so the previous thread is
// joined or detached before a new one is started. A finished check still counts as joinable.
void TMediaInfosHolder::JoinFinishedThread() {
    if (!FRefreshThread.joinable()) return;
    if (FRefreshThread.get_id() == std::this_thread::get_id())
        FRefreshThread.detach(); // restarted from a handler run at the check's very end
    else
        FRefreshThread.join();
}

bool TMediaInfosHolder::StartDeviceParsing() {
    if (FParsing) return true;
    JoinFinishedThread();
    // Set before the thread exists, so that a second call made at once sees a running check and
    // starts no other.
    FParsing = true;
    {
        const std::lock_guard lock(FStateLock);
        // Left true from the previous check, it would end the wait in Initialized too early.
        FCheckEndPosted = false;
    }
    try {
        FRefreshThread = std::thread([this] { DeviceParsingThread(); });
    } catch (const std::system_error& e) {
        AddLogException(e);
        // No thread will post the end, so it is posted here; the posted work fills the sink and
        // clears FParsing.
        PostCheckEnd({{localise_string("The burners could not be checked."), nullptr}}, 0);
        return false;
    }
    return true;
}

bool TMediaInfosHolder::Initialized() {
    while (FParsing) {
        // Runs without FStateLock, because the posted end of a check locks it and may be executed
        // inside this call.
        if (FEnvironment.processMessages) FEnvironment.processMessages();
        std::unique_lock lock(FStateLock);
        // With no way to handle messages the posted end may be unable to run while this thread
        // waits, so its having been posted is enough.
        if (FCheckEndPosted && !FEnvironment.processMessages) break;
        FCheckPosted.wait_for(lock, std::chrono::milliseconds(20),
                              [this] { return !FParsing || FCheckEndPosted; });
    }
    return FInitialized;
}

// ---- the drive check ------------------------------------------------------------------------

void TMediaInfosHolder::DeviceParsingThread() {
    std::string failure;
    // A std::exception is turned into a text here, since one leaving a thread function would end
    // the program.
    try {
        if (ConnectAccessLayer())
            ScanAndAssess();
        else
            failure =
                localise_string("Impossible to connect to brevanne interface. Can't continue");
    } catch (const std::exception& e) {
        AddLogException(e);
        failure = SafeFormat(localise_string("The burners could not be checked: %s"), e.what());
    }
    char defaultDrive = 0;
    {
        const std::lock_guard lock(FStateLock);
        defaultDrive = FDefaultDrive;
    }
    int itemIndex = 0;
    std::vector<TWriterListItem> items;
    if (failure.empty())
        items = TargetItems(defaultDrive, itemIndex);
    else
        items = {{failure, nullptr}}; // the list stays usable and says why it is empty
    PostCheckEnd(std::move(items), itemIndex);
}

void TMediaInfosHolder::PostCheckEnd(std::vector<TWriterListItem> items, int itemIndex) {
    IWriterListSink* target = nullptr;
    {
        const std::lock_guard lock(FStateLock);
        target = std::exchange(FTargetCombo, nullptr);
    }
    std::weak_ptr<int> alive = FAlive;
    IUiDispatcher& dispatcher = FDispatcher;
    {
        const std::lock_guard lock(FStateLock);
        FCheckEndPosted = true;
    }
    FCheckPosted.notify_all();
    // The posted work is the last thing the check does with the holder.
    dispatcher.Post([this, alive, target, items = std::move(items), itemIndex]() mutable {
        if (!alive.lock()) return;
        if (target) target->ShowItems(std::move(items), itemIndex);
        std::vector<std::function<void()>> held;
        {
            const std::lock_guard lock(FStateLock);
            // Cleared in the same locked step that takes the held work: RunConnectorWork either
            // queues before it and is picked up here, or comes later and runs at once.
            FParsing = false;
            held = std::exchange(FHeldConnectorWork, {});
        }
        FCheckPosted.notify_all();
        // Run without the lock, which RunConnectorWork and StartDeviceParsing take themselves.
        for (auto& work : held)
            work();
        if (OnDeviceParsingDone) OnDeviceParsingDone(*this);
    });
}

// The token is tested when the work runs, not when it is posted, as the holder may go in between.
void TMediaInfosHolder::TConnectorDispatcher::Post(std::function<void()> work) {
    std::weak_ptr<int> alive = FHolder.FAlive;
    TMediaInfosHolder& holder = FHolder;
    holder.FDispatcher.Post([&holder, alive, work = std::move(work)]() mutable {
        if (alive.lock()) holder.RunConnectorWork(std::move(work));
    });
}

void TMediaInfosHolder::RunConnectorWork(std::function<void()> work) {
    {
        const std::lock_guard lock(FStateLock);
        if (FParsing) {
            FHeldConnectorWork.push_back(std::move(work));
            return;
        }
    }
    work();
}

bool TMediaInfosHolder::ConnectAccessLayer() {
    // A connection is made once and kept; after a failed attempt the next check builds a new
    // connector.
    if (FInitialized) return true;
    FContext->Selected.reset();
    TAspiEnvironment environment = FEnvironment.aspi;
    environment.dispatcher = &FConnectorDispatcher;
    FAspi = std::make_unique<TAspi>(std::move(environment));
    if (OnDeviceArrivalOrRemoval) FAspi->SetOnDeviceArrivalOrRemoval(OnDeviceArrivalOrRemoval);
    const std::string productKey = FEnvironment.productKey.empty()
                                       ? RunningProduct().RegistryPath(false, false)
                                       : FEnvironment.productKey;
    if (!FAspi->ConnectAsConfigured(productKey)) {
        AddLogFrom(this, LK_CRITICAL,
                   "Impossible to connect to brevanne interface. Can't continue");
        return false;
    }
    FInitialized = true;
    AddLogFrom(this, LK_INFO, FAspi->GetLogReport());
    return true;
}

std::shared_ptr<TMediaInfos> TMediaInfosHolder::PopulatedImageEntry() {
    auto entry = std::make_shared<TMediaInfos>(FContext, nullptr);
    // Assessing the image destination selects it through weak_from_this, which needs the
    // shared_ptr already in place.
    entry->MediaInsertedDetails().Populate();
    return entry;
}

void TMediaInfosHolder::ScanImageDestinationOnly() {
    TListEntry only{localise_string("ISO Image creation"), PopulatedImageEntry()};
    // The entry is built before the lock is taken, so readers of the list wait only for the swap.
    const std::lock_guard lock(FListLock);
    FEntries.assign(1, std::move(only));
}

void TMediaInfosHolder::ScanAndAssess() {
    FAspi->Scan_Devices(true);
    if (FContext->AllowedBurnMode == kModeIsoImageCreation) {
        ScanImageDestinationOnly();
        return;
    }
    bool addImageEntry = false;
    {
        const std::lock_guard lock(FStateLock);
        addImageEntry = FAddISOOutput;
    }
    if (addImageEntry) {
        // The image-file destination stays the first entry from one check to the next.
        const std::shared_ptr<TMediaInfos> first = GetMediaInfo(0);
        if (first && first->IsISO()) {
            first->MediaInsertedDetails().Populate();
        } else {
            TListEntry image{localise_string("ISO Image creation"), PopulatedImageEntry()};
            const std::lock_guard lock(FListLock);
            FEntries.insert(FEntries.begin(), std::move(image));
        }
    }
    if (FAspi->GetDeviceCount() == 0) {
        const std::lock_guard lock(FListLock);
        FEntries.clear();
        return;
    }
    for (const std::shared_ptr<TAbstractDevice>& device : FAspi->Devices()) {
        // Tested between drives, so the destructor waits for no more than the drive in hand.
        if (FStopping) return;
        AssessDevice(device);
    }
    // Last, because AssessDevice has to give the surviving entries their new device objects first;
    // before that they would all look stale.
    Prune(addImageEntry);
}

// A known letter keeps its entry and with it the decisions of earlier assessments. A drive without
// a letter is not found and gets a new entry each time; Prune removes the old one, whose device
// object is out of date.
void TMediaInfosHolder::AssessDevice(const std::shared_ptr<TAbstractDevice>& device) {
    std::shared_ptr<TMediaInfos> entry = FindByDosDevice(device->DosDevice());
    if (entry) {
        entry->SetDevice(device);
    } else {
        entry = std::make_shared<TMediaInfos>(FContext, device);
        TListEntry listed{CaptionFor(*device), entry};
        const std::lock_guard lock(FListLock);
        // Listed before it is assessed, so the list can show an entry whose assessment is still
        // running.
        FEntries.push_back(std::move(listed));
    }
    entry->MediaInsertedDetails().Populate();
}

// Entries of drives the connector no longer has go, and so does any image-file entry but
// the kept first one. An entry is matched by its device object, since every scan makes new
// ones and an entry found by its letter took the new one.
void TMediaInfosHolder::Prune(bool keepFirstImageEntry) {
    const auto& devices = FAspi->Devices();
    const auto current = [&](const TMediaInfos& entry) {
        return std::any_of(devices.begin(), devices.end(),
                           [&](const auto& device) { return device.get() == entry.Device(); });
    };
    const std::lock_guard lock(FListLock);
    const std::size_t first = keepFirstImageEntry && !FEntries.empty() ? 1 : 0;
    const auto stale = std::remove_if(
        FEntries.begin() + static_cast<std::ptrdiff_t>(first), FEntries.end(),
        [&](const TListEntry& listed) { return listed.entry->IsISO() || !current(*listed.entry); });
    FEntries.erase(stale, FEntries.end());
}

// For letter D, vendor AAA, product BBB and revision 1.0 the result is [D:] AAA BBB 1.0. Without a
// letter the bracket is left out; with a letter but neither vendor nor product the drive is called
// in use.
std::string TMediaInfosHolder::CaptionFor(TAbstractDevice& device) const {
    const std::string vendor = TrimmedInfo(device.VendorID());
    const std::string product = TrimmedInfo(device.ProductID());
    const char letter = device.DosDevice();
    std::string caption;
    if (letter == 0)
        caption = SafeFormat("%s %s %s", vendor, product, device.ProductRev());
    else if (vendor.empty() && product.empty())
        caption = SafeFormat("%s [%s:]", localise_string("Device in use"), LetterText(letter));
    else
        caption =
            SafeFormat("[%s:] %s %s %s", LetterText(letter), vendor, product, device.ProductRev());
    if (device.GetExclusiveUseState() == DEU_EXTERNALLY_OWNED)
        caption = SafeFormat("%s [%s %s]", caption, localise_string("Used by"),
                             device.GetExclusiveUseOwner());
    return caption;
}

std::vector<TWriterListItem> TMediaInfosHolder::TargetItems(char defaultDrive,
                                                            int& itemIndex) const {
    itemIndex = 0;
    const std::lock_guard lock(FListLock);
    if (FEntries.empty()) return {{localise_string("No burner found on your computer"), nullptr}};
    if (FContext->AllowedBurnMode == kModeIsoImageCreation)
        return {{FEntries.front().caption, FEntries.front().entry}};
    std::vector<TWriterListItem> items;
    for (const TListEntry& listed : FEntries) {
        // The index is taken before the entry is added: with image file, D and E listed and E
        // wanted, two items are in place and itemIndex becomes 2. A letter not found leaves it at
        // 0.
        if (defaultDrive != 0 && listed.entry->DosDevice() == defaultDrive)
            itemIndex = static_cast<int>(items.size());
        items.push_back({listed.caption, listed.entry});
    }
    return items;
}

} // namespace pelvor
