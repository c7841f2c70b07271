// The writer selector: a drop-down list of the writer list's entries (the drives and, when
// asked, the image-file destination), each shown with the picture of its status. It owns the
// writer list, explains the focused entry's status in a balloon, re-assesses the media every
// 4 seconds, keeps a write-speed list in step with the focused entry, and can let the user
// tick several writers (multi-select: a click on an item's check box toggles it).
#pragma once

#include <QComboBox>
#include <QPixmap>
#include <QPointer>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "drives/writer_list/media_infos_holder.h"
#include "drives/writer_list/writer_list_sink.h"
#include "foundation/ui/qt_ui_dispatcher.h"

namespace pelvor {

class TBalloonHint;

using TSelectedDrivesArray = std::vector<std::shared_ptr<TMediaInfos>>;

class TZELOpticalDriveSelector : public QComboBox, public IWriterListSink {
public:
    static constexpr int kPollIntervalMs = 4000;
    // The picture that goes with "No writer found on your computer".
    static constexpr int kNoWriterPicture = 13;
    // A click left of this x (in the control's coordinates) hits an item's check box.
    static constexpr int kCheckBoxRight = 18;

    // Without a dispatcher in `environment` the writer list reaches this control through
    // Qt's event loop; without a message handler a wait for a check handles Qt's events.
    explicit TZELOpticalDriveSelector(QWidget* parent = nullptr,
                                      TMediaInfosHolderEnvironment environment = {});
    ~TZELOpticalDriveSelector() override;

    // Refills the list after a drive check (nothing while polling is off).
    void PopulateWriterList();
    // Judges the media for `mode`: refills when the mode changed or no check has run yet;
    // the focused entry is selected again in every case.
    void SetProjectMode(std::uint8_t mode);
    // The current item's entry; null for an empty list or an item without one. Waits for a
    // running check.
    std::shared_ptr<TMediaInfos> FocusedDrive();
    // The entries marked selected, in list order.
    const TSelectedDrivesArray& GetSelectedDrivesArray();
    std::shared_ptr<TMediaInfos> GetMediaInfo(int Index) const;
    std::shared_ptr<TMediaInfos> SelectByDosDevice(char aDosDevice, const std::string& aWriteSpeed);
    // The balloon of an entry (null: the focused one) at a global point (null: below the
    // control); without an entry the no-writer text at the mouse cursor.
    void ShowStatusHint(std::shared_ptr<TMediaInfos> aMediaInfos = nullptr,
                        const QPoint* aPosition = nullptr);
    void HideStatusHint();
    // Applies the user's pick: the speed list follows the focused entry, which is selected
    // (single select) or toggled when its check box was clicked (multi-select); then
    // OnSelectionChange.
    void Select();
    // The poll pass: entries whose drive changed status are assessed again. It skips while a
    // check runs, since the entries belong to the check then.
    void PollTimerTick();

    bool Multiselect() const { return FMultiselect; }
    void SetMultiselect(bool value);
    QComboBox* WriteSpeedCombo() const { return FWriteSpeedCombo; }
    void SetWriteSpeedCombo(QComboBox* combo);
    QWidget* DriveRefreshControl() const { return FDriveRefreshControl; }
    void SetDriveRefreshControl(QWidget* control) { FDriveRefreshControl = control; }
    // Picture n shows an entry of status n (0-12); picture 13 the lack of any writer.
    const std::vector<QPixmap>& Images() const { return FImages; }
    void SetImages(std::vector<QPixmap> images);
    bool AddISODestination() const { return FAddISODestination; }
    void SetAddISODestination(bool value) { FAddISODestination = value; }
    bool PollEnabled() const { return FPollEnabled; }
    void SetPollEnabled(bool value) { FPollEnabled = value; }
    bool AllowMultisessionWithDVDMinusR() const;
    void SetAllowMultisessionWithDVDMinusR(bool value);
    float DefaultCDWriteSpeed() const { return FDeviceHolderList->DefaultCDWriteSpeed(); }
    void SetDefaultCDWriteSpeed(float value);
    float DefaultDVDWriteSpeed() const { return FDeviceHolderList->DefaultDVDWriteSpeed(); }
    void SetDefaultDVDWriteSpeed(float value);
    float DefaultBDWriteSpeed() const { return FDeviceHolderList->DefaultBDWriteSpeed(); }
    void SetDefaultBDWriteSpeed(float value);

    TMediaInfosHolder& Holder() { return *FDeviceHolderList; }
    TBalloonHint& BalloonHint() { return *FBalloonHint; }
    // The picture the balloon shows: the status of its entry, or -1.
    int BalloonImageIndex() const { return FBalloonImageIndex; }
    QTimer& PollTimer() { return FPollTimer; }

    std::function<void(TZELOpticalDriveSelector& Sender)> OnSelectionChange;

    // ---- the writer list's view of this control ----
    void ShowChecking(const std::string& text) override;
    void ShowItems(std::vector<TWriterListItem> items, int itemIndex) override;
    std::shared_ptr<TMediaInfos> CurrentEntry() const override;

    // Opening the list hides the balloon; closing an open list shows the focused entry's.
    void showPopup() override;
    void hidePopup() override;

protected:
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class TItemPainter;

    std::shared_ptr<TMediaInfos> GetItemEntry(int index) const;
    void DeviceParsingDone();
    void WriteSpeedChange(int index);
    void FollowSpeeds(const TMediaInfos& entry);
    void WaitForCheck();
    void RememberMouse(const QPoint& globalPosition);

    bool FMultiselect = false;
    std::shared_ptr<TMediaInfos> FFocusedDrive;
    TSelectedDrivesArray FSelectedDrivesArray;
    TQtUiDispatcher FDispatcher;
    std::unique_ptr<TMediaInfosHolder> FDeviceHolderList;
    QPointer<QComboBox> FWriteSpeedCombo;
    QMetaObject::Connection FWriteSpeedConnection;
    TBalloonHint* FBalloonHint;
    std::vector<QPixmap> FImages;
    std::string FLastWriterHint;
    int FBalloonImageIndex = -1;
    bool FAddISODestination = false;
    QPointer<QWidget> FDriveRefreshControl;
    QTimer FPollTimer;
    bool FPollEnabled = true;
    bool FSelecting = false;
    bool FDestroying = false;
    std::vector<TWriterListItem> FItems;
    // Where the mouse last was over the control or its list, in the control's coordinates.
    QPoint FLastMouse{-1, -1};
    std::function<void()> FProcessMessages;
};

} // namespace pelvor
