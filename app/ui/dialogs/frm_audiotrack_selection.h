// The choice of one audio track of a media file that holds several: one row per track the
// media prober counts, exactly one of them checked, "Ok" only then.
#pragma once

#include <QDialog>

#include <string>

class QLabel;
class QListWidget;
class QPushButton;

namespace pelvor {

class TFrm_AudiotrackSelection : public QDialog {
public:
    explicit TFrm_AudiotrackSelection(QWidget* parent = nullptr);

    // The chosen track (from 0) when closed with "Ok"; 0, the first track, otherwise.
    int Execute(const std::string& aFilename);

    QListWidget* Tracks() const { return FTracks; }
    QPushButton* OkButton() const { return FOk; }
    QPushButton* CancelButton() const { return FCancel; }
    QLabel* FileLabel() const { return FFileName; }

private:
    void Select(int Row);

    int FTrackIndex = 0;
    QLabel* FFileName;
    QListWidget* FTracks;
    QPushButton* FCancel;
    QPushButton* FOk;
};

} // namespace pelvor
