/*
 * Runs a combo box whose rows mirror FItems index by index: the writer list fills them through
 * ShowChecking and ShowItems, and a delegate paints each row from its entry. PopulateWriterList
 * asks for a fresh fill and DeviceParsingDone follows the check. User picks and changes of project
 * mode or default speed end in Select, which brings the speed list, the selection marks and
 * OnSelectionChange up to date. FocusedDrive caches the current entry until the rows or the pick
 * change. Waiting for a check can handle Qt events, so FSelecting and FDestroying turn away calls
 * to Select that arrive in between.
 */
#include "drives/ui/zel_optical_drive_selector.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCursor>
#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyledItemDelegate>

#include <cmath>

#include "drives/device/write_speed_text.h"
#include "drives/writer_list/media_infos.h"
#include "foundation/localise_string.h"
#include "foundation/ui/balloon_hint.h"

namespace pelvor {
namespace {

constexpr int kItemHeight = 24;
// Serves as left margin, top margin and, in sizeHint, as the space kept free after the text.
constexpr int kTextOffset = 4;
// Must stay at or above kCheckBoxRight (18), or a click on the left edge of the picture would
// count as a click on the check box.
constexpr int kCheckBoxShift = 20;
constexpr int kTextGap = 6;
constexpr int kBalloonTimeoutMs = 5000;

QString Qt8(const std::string& text) {
    return QString::fromStdString(text);
}

} // namespace

// Paints one item: its check box in multi-select mode, the picture of its status scaled
// to the item's height, then its text; an item without an entry, or any item while a check
// runs, shows its text alone.
class TZELOpticalDriveSelector::TItemPainter : public QStyledItemDelegate {
public:
    // The selector is also the QObject parent, so Qt deletes the delegate together with it.
    explicit TItemPainter(TZELOpticalDriveSelector& owner)
        : QStyledItemDelegate(&owner), FOwner(owner) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override {
        const QRect item = option.rect;
        painter->fillRect(item, option.state & QStyle::State_Selected ? option.palette.highlight()
                                                                      : option.palette.base());
        const QString text = index.data(Qt::DisplayRole).toString();
        const auto entry = ShownEntry(index.row());
        if (!entry) {
            DrawText(*painter, option, item.left() + kTextOffset, text);
            return;
        }
        // From here on the left edge moves right as parts are drawn. TextIndent repeats the same
        // sums for sizeHint, so a change to one needs the same change in the other.
        QRect picture = item;
        if (FOwner.FMultiselect) {
            picture.setWidth(item.height());
            QStyleOptionButton box;
            box.rect = picture;
            box.state =
                QStyle::State_Enabled | (entry->Selected() ? QStyle::State_On : QStyle::State_Off);
            QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter);
            picture.setLeft(picture.left() + kCheckBoxShift);
        }
        int textLeft = picture.left();
        if (const QPixmap* image = StatusPicture(*entry)) {
            // The scaled height equals the item's height, and the picture sits 2 pixels higher
            // than the item. A 32x32 picture in a 24 pixel item is scaled by 0.75 to 24x24.
            const QRect target(picture.left() + 1, item.top() - 2,
                               ScaledWidth(*image, item.height()),
                               static_cast<int>(std::lround(image->height() *
                                                            ScaleToHeight(*image, item.height()))));
            painter->drawPixmap(target, *image);
            // QRect::right() is the last column inside the rectangle, hence the 1 added to get the
            // first free one.
            textLeft = target.right() + 1;
        }
        DrawText(*painter, option, textLeft + kTextGap, text);
    }
    // Wide enough for the check box, the picture and the whole text, so that the list never
    // cuts an item.
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override {
        const QString text = index.data(Qt::DisplayRole).toString();
        return {TextIndent(index.row()) + option.fontMetrics.horizontalAdvance(text) + kTextOffset,
                kItemHeight};
    }

private:
    // The entry an item is painted with; none while a check runs.
    std::shared_ptr<TMediaInfos> ShownEntry(int row) const {
        // During a check the entries belong to the check, so they are not read for painting or
        // measuring.
        if (FOwner.FDeviceHolderList->DeviceParsing()) return nullptr;
        return FOwner.GetItemEntry(row);
    }
    // Gives null for a status outside FImages and for an empty pixmap. The second test also keeps
    // ScaleToHeight from dividing by a height of zero.
    const QPixmap* StatusPicture(const TMediaInfos& entry) const {
        const int status = entry.MediaInsertedDetails().ReadyStatusID();
        if (status < 0 || status >= static_cast<int>(FOwner.FImages.size())) return nullptr;
        const QPixmap& image = FOwner.FImages[static_cast<std::size_t>(status)];
        return image.isNull() ? nullptr : &image;
    }
    static double ScaleToHeight(const QPixmap& image, int height) {
        return static_cast<double>(height) / image.height();
    }
    static int ScaledWidth(const QPixmap& image, int height) {
        return static_cast<int>(std::lround(image.width() * ScaleToHeight(image, height)));
    }
    // Where paint starts an item's text, from the item's left edge.
    int TextIndent(int row) const {
        const auto entry = ShownEntry(row);
        if (!entry) return kTextOffset;
        // With a 32x32 picture the indent is 1 + 24 + 6 = 31, and 20 more, 51, in multi-select
        // mode; paint arrives at the same numbers.
        int indent = FOwner.FMultiselect ? kCheckBoxShift : 0;
        if (const QPixmap* image = StatusPicture(*entry))
            indent += 1 + ScaledWidth(*image, kItemHeight);
        return indent + kTextGap;
    }

    static void DrawText(QPainter& painter, const QStyleOptionViewItem& option, int left,
                         const QString& text) {
        painter.setPen(option.palette.color(
            option.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
        painter.drawText(QRect(left, option.rect.top() + kTextOffset, option.rect.right() - left,
                               option.rect.height() - kTextOffset),
                         Qt::AlignLeft | Qt::AlignTop, text);
    }

    TZELOpticalDriveSelector& FOwner;
};

TZELOpticalDriveSelector::TZELOpticalDriveSelector(QWidget* parent,
                                                   TMediaInfosHolderEnvironment environment)
    : QComboBox(parent), FBalloonHint(new TBalloonHint(this)) {
    // The defaults must be filled in before the environment is moved into the writer list.
    // FDispatcher is declared ahead of FDeviceHolderList, so it outlives the list that points to
    // it.
    if (!environment.dispatcher) environment.dispatcher = &FDispatcher;
    if (!environment.processMessages)
        environment.processMessages = [] { QCoreApplication::processEvents(); };
    FDeviceHolderList = std::make_unique<TMediaInfosHolder>(std::move(environment));
    FDeviceHolderList->OnDeviceParsingDone = [this](TMediaInfosHolder&) { DeviceParsingDone(); };
    FDeviceHolderList->OnDeviceArrivalOrRemoval = [this](TAbstractAspi&) { PopulateWriterList(); };
    // Only the interval is set here; PopulateWriterList starts the timer.
    FPollTimer.setInterval(kPollIntervalMs);
    connect(&FPollTimer, &QTimer::timeout, this, [this] { PollTimerTick(); });
    setItemDelegate(new TItemPainter(*this));
    setCursor(Qt::PointingHandCursor);
    setMinimumHeight(kItemHeight);
    // Mouse events over the open list go to its viewport, not to this control, so a filter is
    // needed to learn where an item was clicked.
    view()->viewport()->installEventFilter(this);
    // The activated signal comes from user picks only, also when the current item is picked again,
    // which lets a second click on its check box toggle it back.
    connect(this, &QComboBox::activated, this, [this] { Select(); });
}

TZELOpticalDriveSelector::~TZELOpticalDriveSelector() {
    // Set before anything else, so that a late call to Select or PopulateWriterList returns at
    // once.
    FDestroying = true;
    FPollTimer.stop();
    SetWriteSpeedCombo(nullptr);
    // The writer list waits for its check and must not reach this control meanwhile.
    FDeviceHolderList->OnDeviceParsingDone = nullptr;
    FDeviceHolderList->OnDeviceArrivalOrRemoval = nullptr;
    // Released by hand while the other members still exist, since the wait for the check may still
    // use them.
    FDeviceHolderList.reset();
}

std::shared_ptr<TMediaInfos> TZELOpticalDriveSelector::GetItemEntry(int index) const {
    if (index < 0 || index >= static_cast<int>(FItems.size())) return nullptr;
    return FItems[static_cast<std::size_t>(index)].Entry;
}

// The single row has no entry, so during the check CurrentEntry gives null and the row is painted
// as plain text.
void TZELOpticalDriveSelector::ShowChecking(const std::string& text) {
    FItems = {{text, nullptr}};
    const QSignalBlocker quiet(this);
    clear();
    addItem(Qt8(text));
    setCurrentIndex(0);
}

void TZELOpticalDriveSelector::ShowItems(std::vector<TWriterListItem> items, int itemIndex) {
    // FItems is replaced before the rows are rebuilt, so that a row index finds its new entry. The
    // blocker hides the rebuilding from listeners of this control's signals.
    FItems = std::move(items);
    const QSignalBlocker quiet(this);
    clear();
    for (const TWriterListItem& item : FItems)
        addItem(Qt8(item.Caption));
    setCurrentIndex(itemIndex);
    // The cached entry may come from the previous fill.
    FFocusedDrive.reset();
}

std::shared_ptr<TMediaInfos> TZELOpticalDriveSelector::CurrentEntry() const {
    return GetItemEntry(currentIndex());
}

void TZELOpticalDriveSelector::WaitForCheck() {
    // The result is dropped: the call is made for its wait alone.
    if (FDeviceHolderList->DeviceParsing()) FDeviceHolderList->Initialized();
}

void TZELOpticalDriveSelector::PopulateWriterList() {
    if (FDestroying || !FPollEnabled) return;
    // Stopped before the wait, which may handle Qt events and so let a tick in. The refresh
    // control stays disabled until DeviceParsingDone.
    FPollTimer.stop();
    if (FDriveRefreshControl) FDriveRefreshControl->setEnabled(false);
    WaitForCheck();
    // The letter is read before the refill replaces the items, so that the fill can be told which
    // drive had the focus; 0 stands for none.
    const auto focused = FocusedDrive();
    const char letter = focused ? focused->DosDevice() : 0;
    FDeviceHolderList->FillComboBox(this, true, FAddISODestination, letter);
    FPollTimer.start();
}

void TZELOpticalDriveSelector::DeviceParsingDone() {
    Select();
    if (FDriveRefreshControl) FDriveRefreshControl->setEnabled(true);
}

void TZELOpticalDriveSelector::SetProjectMode(std::uint8_t mode) {
    // The mode is stored even while polling is off; only the refill is skipped then, inside
    // PopulateWriterList.
    if (!FDeviceHolderList->Initialized() || FDeviceHolderList->AllowedBurnMode() != mode) {
        FDeviceHolderList->SetAllowedBurnMode(mode);
        PopulateWriterList();
    }
    Select();
}

std::shared_ptr<TMediaInfos> TZELOpticalDriveSelector::FocusedDrive() {
    // The wait comes first because the end of a check can replace the rows and clear the cache. A
    // null entry is not kept: the next call looks again.
    WaitForCheck();
    if (count() == 0) return nullptr;
    if (!FFocusedDrive) FFocusedDrive = CurrentEntry();
    return FFocusedDrive;
}

// The returned reference is to a member rebuilt on each call, so a caller that needs the result
// for longer must copy it.
const TSelectedDrivesArray& TZELOpticalDriveSelector::GetSelectedDrivesArray() {
    FSelectedDrivesArray.clear();
    for (const TWriterListItem& item : FItems)
        if (item.Entry && item.Entry->Selected()) FSelectedDrivesArray.push_back(item.Entry);
    return FSelectedDrivesArray;
}

// Index counts the writer list's own entries, as in PollTimerTick, not the rows of this control.
std::shared_ptr<TMediaInfos> TZELOpticalDriveSelector::GetMediaInfo(int Index) const {
    return FDeviceHolderList->GetMediaInfo(Index);
}

std::shared_ptr<TMediaInfos>
TZELOpticalDriveSelector::SelectByDosDevice(char aDosDevice, const std::string& aWriteSpeed) {
    auto entry = FDeviceHolderList->SelectByDosDevice(aDosDevice, aWriteSpeed);
    if (!entry) return nullptr;
    for (std::size_t i = 0; i < FItems.size(); ++i)
        if (FItems[i].Entry == entry) {
            // Moving the row is kept silent; the Select below reports the change through
            // OnSelectionChange.
            const QSignalBlocker quiet(this);
            setCurrentIndex(static_cast<int>(i));
        }
    FFocusedDrive.reset();
    Select();
    return entry;
}

void TZELOpticalDriveSelector::Select() {
    if (FDestroying || FSelecting) return;
    // FocusedDrive may handle events that end in DeviceParsingDone, and an OnSelectionChange
    // handler may call a setter that selects again; both nested calls return at once.
    FSelecting = true;
    FFocusedDrive.reset();
    if (const auto entry = FocusedDrive()) {
        FollowSpeeds(*entry);
        if (FMultiselect) {
            // Only x from 1 to 17 toggles: a click at 10 flips the mark, one at 40 just moves the
            // focus. The resting value -1 never toggles.
            if (FLastMouse.x() > 0 && FLastMouse.x() < kCheckBoxRight)
                entry->SetSelected(!entry->Selected());
        } else {
            // The old marks are cleared first, which leaves the focused entry as the one selected.
            FDeviceHolderList->UnselectAllDevices();
            entry->SetSelected(true);
        }
        if (OnSelectionChange) OnSelectionChange(*this);
        // A balloon already showing (a pick from the list shows the one of the writer left)
        // speaks of the writer now chosen.
        if (FBalloonHint->isVisible()) ShowStatusHint();
    }
    // A later pick by keyboard is no click on a check box.
    FLastMouse = {-1, -1};
    FSelecting = false;
    update();
}

void TZELOpticalDriveSelector::FollowSpeeds(const TMediaInfos& entry) {
    if (!FWriteSpeedCombo) return;
    const TMediaInsertedDetails& details = entry.MediaInsertedDetails();
    // Without the blocker, filling the list would reach WriteSpeedChange and overwrite the entry's
    // default speed with whichever row became current on the way.
    const QSignalBlocker quiet(FWriteSpeedCombo.data());
    FWriteSpeedCombo->clear();
    for (const QString& line : Qt8(details.Speeds()).split("\r\n", Qt::SkipEmptyParts))
        FWriteSpeedCombo->addItem(line);
    FWriteSpeedCombo->setEnabled(FWriteSpeedCombo->count() > 0);
    if (FWriteSpeedCombo->isEnabled())
        FWriteSpeedCombo->setCurrentIndex(
            WriteSpeedIndex(details.Speeds(), details.DefaultSpeed()));
}

void TZELOpticalDriveSelector::WriteSpeedChange(int index) {
    const auto entry = FocusedDrive();
    // Row 0 and the -1 of an emptied list leave the stored speed as it is, and an image-file entry
    // takes no speed from the list.
    if (!entry || entry->IsISO() || index <= 0 || !FWriteSpeedCombo) return;
    entry->MediaInsertedDetails().SetDefaultSpeed(
        SpeedTextToFloat(FWriteSpeedCombo->itemText(index).toStdString()));
}

void TZELOpticalDriveSelector::PollTimerTick() {
    if (!FPollEnabled || FDeviceHolderList->DeviceParsing()) return;
    for (int i = 0; i < FDeviceHolderList->Count(); ++i) {
        const auto entry = FDeviceHolderList->GetMediaInfo(i);
        // The status test comes first, so an unchanged drive is not assessed again. Select follows
        // only when Populate succeeds on a selected entry.
        if (!entry || !entry->MediaInsertedDetails().StatusChanged()) continue;
        if (entry->MediaInsertedDetails().Populate() && entry->Selected()) Select();
    }
    update();
}

void TZELOpticalDriveSelector::ShowStatusHint(std::shared_ptr<TMediaInfos> aMediaInfos,
                                              const QPoint* aPosition) {
    const auto entry = aMediaInfos ? std::move(aMediaInfos) : FocusedDrive();
    if (entry) {
        const TMediaInsertedDetails& details = entry->MediaInsertedDetails();
        const std::string text = details.DescriptionHeader() + details.DescriptionBody();
        // New text hides the old balloon so that it is shown afresh. The same text still on screen
        // is left alone, and its 5 seconds are not restarted.
        if (text != FLastWriterHint) FBalloonHint->hide();
        if (FBalloonHint->isVisible()) return;
        FLastWriterHint = text;
        // The size is cast to int so that a negative status is not compared as a huge unsigned
        // number.
        if (static_cast<int>(FImages.size()) > details.ReadyStatusID())
            FBalloonImageIndex = details.ReadyStatusID();
        FBalloonHint->SetTitle(Qt8(details.DescriptionHeader()));
        FBalloonHint->SetText(Qt8(details.DescriptionBody()));
        if (aPosition)
            FBalloonHint->ShowAt(*aPosition, kBalloonTimeoutMs);
        else
            FBalloonHint->ShowAt(*this, kBalloonTimeoutMs);
        return;
    }
    // Remembered like an entry's text, so the next hint for a real entry differs from it and
    // replaces this balloon.
    FLastWriterHint = "\r\r" + localise_string("No writer found on your computer") + "\r" +
                      localise_string("Plug your writer and click on refresh button");
    if (static_cast<int>(FImages.size()) > kNoWriterPicture) FBalloonImageIndex = kNoWriterPicture;
    FBalloonHint->SetTitle({});
    FBalloonHint->SetText(Qt8(FLastWriterHint));
    FBalloonHint->ShowAt(QCursor::pos(), kBalloonTimeoutMs);
}

void TZELOpticalDriveSelector::HideStatusHint() {
    FBalloonHint->hide();
}

void TZELOpticalDriveSelector::SetMultiselect(bool value) {
    FMultiselect = value;
    update();
}

void TZELOpticalDriveSelector::SetWriteSpeedCombo(QComboBox* combo) {
    if (combo == FWriteSpeedCombo) return;
    // The old list is disconnected first, so that only the current one can change an entry's
    // speed. The list is not owned; the QPointer turns null if it is deleted elsewhere. The new
    // one is filled at the next Select.
    disconnect(FWriteSpeedConnection);
    FWriteSpeedCombo = combo;
    if (combo)
        FWriteSpeedConnection = connect(combo, &QComboBox::currentIndexChanged, this,
                                        [this](int index) { WriteSpeedChange(index); });
}

void TZELOpticalDriveSelector::SetImages(std::vector<QPixmap> images) {
    FImages = std::move(images);
    update();
}

bool TZELOpticalDriveSelector::AllowMultisessionWithDVDMinusR() const {
    return FDeviceHolderList->AllowMultisessionWithDVDMinusR();
}

void TZELOpticalDriveSelector::SetAllowMultisessionWithDVDMinusR(bool value) {
    FDeviceHolderList->SetAllowMultisessionWithDVDMinusR(value);
    // Selecting again refills the speed list from the focused entry and tells OnSelectionChange;
    // the three speed setters below do it for the same reason.
    Select();
}

void TZELOpticalDriveSelector::SetDefaultCDWriteSpeed(float value) {
    FDeviceHolderList->SetDefaultCDWriteSpeed(value);
    Select();
}

void TZELOpticalDriveSelector::SetDefaultDVDWriteSpeed(float value) {
    FDeviceHolderList->SetDefaultDVDWriteSpeed(value);
    Select();
}

void TZELOpticalDriveSelector::SetDefaultBDWriteSpeed(float value) {
    FDeviceHolderList->SetDefaultBDWriteSpeed(value);
    Select();
}

void TZELOpticalDriveSelector::showPopup() {
    HideStatusHint();
    // The list opens at the control's width at least, wider where an item needs it.
    QAbstractItemView* list = view();
    const int scrollBar =
        count() > maxVisibleItems()
            ? list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list)
            : 0;
    // The column hint comes from the delegate's sizeHint. A 300 pixel item, a frame of 1 and a
    // scroll bar of 16 give 300 + 2 + 16 = 318. It has to be set before the base class opens the
    // list.
    list->setMinimumWidth(list->sizeHintForColumn(0) + 2 * list->frameWidth() + scrollBar);
    QComboBox::showPopup();
}

void TZELOpticalDriveSelector::hidePopup() {
    // Qt also closes the list, open or not, whenever the control is disabled or hidden (a
    // progress window, the settings program, a mode switch): only a list the user had open
    // brings the balloon back.
    const bool wasOpen = view()->isVisible();
    FFocusedDrive.reset();
    QComboBox::hidePopup();
    if (wasOpen) ShowStatusHint();
}

void TZELOpticalDriveSelector::enterEvent(QEnterEvent* event) {
    QComboBox::enterEvent(event);
    // This may wait for a running check, through FocusedDrive.
    ShowStatusHint();
}

void TZELOpticalDriveSelector::leaveEvent(QEvent* event) {
    QComboBox::leaveEvent(event);
    HideStatusHint();
}

void TZELOpticalDriveSelector::mousePressEvent(QMouseEvent* event) {
    // Stored before the base class handles the press, since that may open the list.
    FLastMouse = event->position().toPoint();
    QComboBox::mousePressEvent(event);
}

void TZELOpticalDriveSelector::RememberMouse(const QPoint& globalPosition) {
    // Translated into the control's coordinates so that Select can compare x with kCheckBoxRight.
    // With the control's left edge at 200 on screen, a click at 210 becomes x 10 and hits the
    // check box.
    FLastMouse = mapFromGlobal(globalPosition);
}

bool TZELOpticalDriveSelector::eventFilter(QObject* watched, QEvent* event) {
    // The filter sees the event before the list does, so FLastMouse is up to date when the pick
    // reaches Select. The event types are tested first because the cast holds for mouse events
    // only. The event itself is passed on, not consumed here.
    if (watched == view()->viewport() &&
        (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease ||
         event->type() == QEvent::MouseMove))
        RememberMouse(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
    return QComboBox::eventFilter(watched, event);
}

} // namespace pelvor
