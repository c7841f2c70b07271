/*
 * Plays one file of the project's list at a time and keeps the buttons, the seek bar and the list
 * in step with the player. Commands come from the buttons and from callbacks set on the views;
 * they set FPlayingEntry and drive the player. The player's state reports come back through
 * UiDispatcher to DoPlaybackStateChanged, which updates the bar and buttons and, when a track ends
 * with Loop down, starts the next file. Stop clears FPlayingEntry before it stops the player,
 * which is how a stop asked for differs from a track's end.
 */
#include "app/ui/audio_preview.h"

#include <QHBoxLayout>
#include <QToolButton>
#include <QTreeView>

#include <cmath>

#include "app/manager_entries.h"
#include "app/ui/controls/zel_track_bar.h"
#include "app/ui/views/project_entry_model.h"
#include "app/ui/views/project_views.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/ui/windows_colour.h"
#include "foundation/ui_dispatcher.h"
#include "media/playback/audio_file_player.h"

namespace pelvor {

std::string PlayTimeText(double seconds) {
    const long long whole =
        std::isfinite(seconds) && seconds > 0 ? std::llround(std::floor(seconds)) : 0;
    return SafeFormat("%.2d:%.2d:%.2d", static_cast<int>(whole / 3600),
                      static_cast<int>(whole / 60 % 60), static_cast<int>(whole % 60));
}

namespace {

QToolButton* NewButton(QWidget* parent, const char* name, const char* hint) {
    auto* button = new QToolButton(parent);
    button->setObjectName(name);
    button->setText(QString::fromStdString(localise_string(hint)));
    button->setToolTip(button->text());
    button->setCheckable(true);
    return button;
}

} // namespace

// The views are held by reference and must outlive this widget, whose destructor still writes to
// them.
TAudioPreview::TAudioPreview(TProjectViews& views, platform::AudioSinkFactory sinks,
                             QWidget* parent)
    : QWidget(parent), FViews(views), FPlayingItem(std::make_unique<TAudioFile>(std::move(sinks))),
      FAlive(std::make_shared<bool>(true)) {
    setObjectName("Pnl_AudioPreview");
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    AudioTB_Play = NewButton(this, "AudioTB_Play", "Play");
    AudioTB_Stop = NewButton(this, "AudioTB_Stop", "Stop");
    AudioTB_Loop = NewButton(this, "AudioTB_Loop", "Loop");
    AudioTB_Stop->setChecked(true);
    BuildSeeker();
    for (QWidget* part : {static_cast<QWidget*>(AudioTB_Play), static_cast<QWidget*>(AudioTB_Stop),
                          static_cast<QWidget*>(AudioTB_Loop)})
        layout->addWidget(part);
    layout->addWidget(AudioTB_Seeker, 1);

    // Play and Stop show the player's state; only the player's reports change them.
    connect(AudioTB_Play, &QToolButton::clicked, this, [this] {
        // The click has already flipped the checkable button, so its check is put back to whether
        // a file plays; with a folder or nothing focused, PlayFocused then leaves it so.
        AudioTB_Play->setChecked(FPlayingEntry != nullptr);
        PlayFocused();
    });
    connect(AudioTB_Stop, &QToolButton::clicked, this, [this] { Stop(); });

    FViews.OnPlayFile = [this](TManagerFileEntry& file) { Play(file); };
    FViews.OnStopPlaying = [this] { Stop(); };
    FViews.PlayingFile = [this] { return PlayingEntry(); };

    // The player reports on its own thread; the buttons and the bar are this thread's.
    const std::weak_ptr<bool> alive = FAlive;
    // The state is read at once and travels by value. The weak pointer is tested when the posted
    // call runs, as the widget may be gone by then and `this` no longer valid.
    FPlayingItem->OnStateChanged = [this, alive](IEventSoundPlayer& sender) {
        const TPlaySignal state = sender.GetState();
        UiDispatcher().Post([this, alive, state] {
            if (alive.lock()) DoPlaybackStateChanged(state);
        });
    };
}

TAudioPreview::~TAudioPreview() {
    // Comes first, so that reports still queued in the dispatcher find the pointer expired.
    FAlive.reset();
    FViews.OnPlayFile = nullptr;
    FViews.OnStopPlaying = nullptr;
    FViews.PlayingFile = nullptr;
    FPlayingItem->StopAndWait();
    // Cleared only after the player has stopped, since its thread may call this function until
    // then.
    FPlayingItem->OnStateChanged = nullptr;
}

void TAudioPreview::BuildSeeker() {
    AudioTB_Seeker = new TZelTrackBar(this);
    AudioTB_Seeker->setObjectName("AudioTB_Seeker");
    TZelTrackBar& bar = *AudioTB_Seeker;
    // A thin bar beside the buttons; it must not stretch the window's header.
    bar.setFixedHeight(24);
    bar.CursorKind = ckLine;
    bar.CursorSize = 10;
    bar.SetThickness(8);
    bar.SetOffset(4);
    bar.SetFlat(true);
    bar.Padding().SetLeft(5);
    bar.Padding().SetRight(5);
    bar.Colors().SetBackGround(clWhite);
    bar.Colors().SetBorder(clBlack);
    bar.Colors().SetCursorInside(clBlack);
    bar.Colors().SetCursorOutSide(clGray);
    bar.Step = 0.1;
    bar.AllowOverflow = false;
    TZelHintData& hints = bar.HintData();
    hints.AllowCursorHint = true;
    hints.AllowHoverHint = false;
    hints.AllowMarkHint = false;
    hints.OffsetCursorHint = -10;
    hints.OffsetMarkHint = -8;
    bar.Marks().SetVisible(true);
    bar.Marks().SetBindCursor(true);
    bar.Marks().SetRestrictToAdjacent(true);
    bar.Marks().SetOffset(-10);
    bar.Selection().SetVisible(false);
    TZelTrackBarZone& right = bar.TrackZones().Add();
    right.SetKind(tskRight);
    right.SetPriority(1);
    right.SetColor(clSilver);
    right.SetDrawKind(tsdkInherited);
    right.SetVisible(true);
    TZelTrackBarZone& free = bar.TrackZones().Add();
    free.SetKind(tskFree);
    free.SetPriority(0);
    free.SetVisible(false);
    TZelTrackBarZone& toMouse = bar.TrackZones().Add();
    toMouse.SetKind(tskCursorToMouse);
    toMouse.SetPriority(2);
    toMouse.SetDrawKind(tsdkBDiagonal);
    toMouse.SetVisible(true);
    // The bar counts in seconds; its range stays empty until Play sets the length of a track.
    bar.SetMax(0);
    bar.SetPosition(0);
    bar.OnMouseDown = [this](TZelTrackBarBase*, QMouseEvent&) { AudioTB_SeekerMouseDown(); };
    bar.OnMouseUp = [this](TZelTrackBarBase*, QMouseEvent&) { AudioTB_SeekerMouseUp(); };
    bar.OnHint = [](TZelTrackBarBase* sender, EHintMode, std::string&,
                    std::vector<std::string>& lines,
                    TSelectableCollectionItem*) { lines = {PlayTimeText(sender->Position())}; };
    ShowPosition(0);
}

// If the player refuses the file, FPlayingEntry stays null and the earlier file remains stopped.
void TAudioPreview::Play(TManagerFileEntry& file) {
    Stop();
    // Set only once the player has let the earlier file go, whose last reports name none.
    if (!FPlayingItem->Play(file.OriginalPath)) return;
    FPlayingEntry = &file;
    // The entry's own duration comes first; the player's is asked for only when that is zero or
    // less.
    AudioTB_Seeker->SetMax(file.Duration > 0 ? file.Duration : FPlayingItem->Duration());
    FViews.vst_Files->viewport()->update();
}

void TAudioPreview::PlayFocused() {
    TManagerBaseEntry* entry = FViews.FocusedFileEntry();
    // The cast relies on every entry that is not a folder being a TManagerFileEntry.
    if (entry && !entry->IsFolder()) Play(static_cast<TManagerFileEntry&>(*entry));
}

void TAudioPreview::Stop() {
    if (!FPlayingEntry) return;
    // A stop asked for is no track's end: Loop must not start the next one.
    FPlayingEntry = nullptr;
    AudioTB_Play->setChecked(false);
    FPlayingItem->StopAndWait();
    // Resets the bar and buttons now instead of waiting for the posted report. With FPlayingEntry
    // null, the loop branch is passed over.
    DoPlaybackStateChanged(PS_PLAYSTOP);
}

const TManagerBaseEntry* TAudioPreview::PlayingEntry() const {
    return FPlayingEntry;
}

void TAudioPreview::AudioTB_SeekerMouseDown() {
    FSeeking = true;
}

void TAudioPreview::AudioTB_SeekerMouseUp() {
    // FSeeking is also cleared by start and stop reports, so a drag during which the track ended
    // moves nothing on release.
    if (FSeeking && FPlayingEntry && FPlayingItem->Playing())
        FPlayingItem->SetPlayPosition(AudioTB_Seeker->Position());
    FSeeking = false;
}

void TAudioPreview::ShowPosition(double seconds) {
    AudioTB_Seeker->SetPosition(seconds);
    AudioTB_Seeker->setToolTip(QString::fromStdString(PlayTimeText(seconds)));
}

void TAudioPreview::DoPlaybackStateChanged(TPlaySignal state) {
    if (state == PS_PLAYING) {
        // A report queued before a stop is no news.
        if (!FPlayingEntry) return;
        // While the mouse holds the bar, reports must not pull its position away from the user.
        if (!FSeeking) ShowPosition(FPlayingItem->PlayPosition());
        AudioTB_Play->setChecked(true);
        AudioTB_Stop->setChecked(false);
        return;
    }
    FSeeking = false;
    if (state == PS_PLAYSTART) {
        ShowPosition(0);
        return;
    }
    // Only the player's own end counts; a report of an earlier file is not one.
    if (FPlayingEntry && FPlayingItem->GetState() == PS_PLAYSTOP) {
        const bool loop = AudioTB_Loop->isChecked() && AudioTB_Play->isChecked();
        // Has to run before FPlayingEntry is cleared, because the search starts from that entry.
        TManagerFileEntry* next = loop ? SelectNextFile() : nullptr;
        // Cleared before Play, whose call to Stop then returns at once instead of resetting the
        // buttons between two tracks.
        FPlayingEntry = nullptr;
        if (next) {
            Play(*next);
            return;
        }
    }
    if (FPlayingEntry) return;
    ShowPosition(0);
    AudioTB_Play->setChecked(false);
    AudioTB_Stop->setChecked(true);
    FViews.vst_Files->viewport()->update();
}

// Walks the model's top-level rows in order. With rows A, a folder and B, and A playing, the
// folder is passed over and B returned; null also results when the playing file is no longer in
// the list.
TManagerFileEntry* TAudioPreview::SelectNextFile() {
    QAbstractItemModel* model = FViews.vst_Files->model();
    bool passed = false;
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        TManagerBaseEntry* entry = TProjectEntryModel::EntryOf(index);
        if (passed && entry && !entry->IsFolder()) {
            FViews.vst_Files->setCurrentIndex(index);
            return static_cast<TManagerFileEntry*>(entry);
        }
        // Updated after the test above, so the playing row itself is never taken as the next one.
        passed = passed || entry == FPlayingEntry;
    }
    return nullptr;
}

} // namespace pelvor
