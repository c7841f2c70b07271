/*
 * Asks the user for one audio track of a media file and returns its index. Execute counts the
 * tracks with the media prober, rebuilds the list and runs the dialog modally. While it is open,
 * each change of the current row goes to Select, which moves the single check mark, stores the
 * index in FTrackIndex and enables "Ok". Execute resets all of this first, so one dialog object
 * can serve several files in turn.
 */
#include "app/ui/dialogs/frm_audiotrack_selection.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/media_prober.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"

namespace pelvor {
namespace {

// A probe that throws, or that answers with another kind than Measured, counts as no tracks, and a
// negative count is raised to 0. The list then stays empty and "Ok" stays disabled.
int AudioTrackCount(const std::string& fileName) {
    try {
        const TMediaProbeAnswer answer = MediaProber().Probe(fileName);
        return answer.Kind == TMediaProbeAnswer::Measured ? std::max(0, answer.AudioStreamCount)
                                                          : 0;
    } catch (...) {
        return 0;
    }
}

} // namespace

TFrm_AudiotrackSelection::TFrm_AudiotrackSelection(QWidget* parent) : QDialog(parent) {
    setObjectName("Frm_AudiotrackSelection");
    setWindowTitle(QString::fromStdString(localise_string("Audio track selection")));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(
        QString::fromStdString(localise_string("<P align=\"center\">This multimedia file contains "
                                               "more than one audio track.<BR>Please "
                                               "select the audio track you    want to use :</P>")),
        this);
    header->setObjectName("Lbl_Header");
    header->setTextFormat(Qt::RichText);
    header->setWordWrap(true);
    layout->addWidget(header);
    FFileName = new QLabel(this);
    FFileName->setObjectName("Lbl_FileName");
    // Plain text keeps a file name containing characters such as "<" or "&" from being read as
    // markup.
    FFileName->setTextFormat(Qt::PlainText);
    layout->addWidget(FFileName);
    FTracks = new QListWidget(this);
    FTracks->setObjectName("Lst_Tracks");
    // Listening to the current row covers mouse and keyboard alike.
    connect(FTracks, &QListWidget::currentRowChanged, this, [this](int row) { Select(row); });
    layout->addWidget(FTracks);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    FCancel = new QPushButton(QString::fromStdString(localise_string("Cancel")), this);
    FCancel->setObjectName("Bt_Cancel");
    connect(FCancel, &QPushButton::clicked, this, &QDialog::reject);
    buttons->addWidget(FCancel);
    FOk = new QPushButton(QString::fromStdString(localise_string("Ok")), this);
    FOk->setObjectName("Bt_Ok");
    connect(FOk, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(FOk);
    layout->addLayout(buttons);
}

int TFrm_AudiotrackSelection::Execute(const std::string& fileName) {
    FFileName->setText(QString::fromStdString(fileName));
    // Clearing and filling can change the current row; with signals on, Select would run against a
    // half-built list.
    FTracks->blockSignals(true);
    FTracks->clear();
    const int count = AudioTrackCount(fileName);
    for (int track = 1; track <= count; ++track) {
        // Labels count from 1 but rows from 0: "Audio track 1" is row 0, and that row number is
        // what Execute returns. Passing FTracks as the parent appends the item.
        auto* row = new QListWidgetItem(
            QString::fromStdString(SafeFormat(localise_string("Audio track %d"), track)), FTracks);
        // Checked only through the selection, so that exactly one is.
        row->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
        // An item shows a check box only once it has a check state, even an unchecked one.
        row->setCheckState(Qt::Unchecked);
    }
    // The list signals changes only. If row 0 were already current, picking it would signal
    // nothing and "Ok" would stay disabled.
    FTracks->setCurrentRow(-1);
    FTracks->blockSignals(false);
    FTrackIndex = 0;
    FOk->setEnabled(false);
    // FTrackIndex follows the selection before "Ok" is pressed. After selecting row 2 and
    // cancelling it still holds 2, so the dialog's result has to decide.
    return exec() == QDialog::Accepted ? FTrackIndex : 0;
}

// Rewrites every row's check state: selecting row 1 of three gives unchecked, checked, unchecked.
void TFrm_AudiotrackSelection::Select(int selected) {
    FOk->setEnabled(false);
    for (int row = 0; row < FTracks->count(); ++row)
        FTracks->item(row)->setCheckState(row == selected ? Qt::Checked : Qt::Unchecked);
    // Row -1, meaning no current row, matches none in the loop, so all marks are gone and "Ok"
    // remains disabled.
    if (selected < 0 || selected >= FTracks->count()) return;
    FTrackIndex = selected;
    FOk->setEnabled(true);
}

} // namespace pelvor
