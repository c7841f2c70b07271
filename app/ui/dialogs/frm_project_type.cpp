/*
 * Asks which kind of project to start and hands back its mode number. The constructor turns the
 * kChoices table into a two-column grid of flat picture buttons and adds one button for a project
 * that already exists. Execute runs the window modally; a click goes through Choose, which stores
 * the mode in FProjectType and ends the modal loop, and Execute then writes that field to the
 * settings. The open-existing path reaches Choose only when its callback reports a usable mode.
 * One event filter serves both the choice buttons, for the bold caption, and the parent window,
 * for keeping the chooser centred.
 */
#include "app/ui/dialogs/frm_project_type.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>

#include "app/project_modes.h"
#include "app/ui/dialogs/dialog_look.h"
#include "foundation/localise_string.h"
#include "foundation/pelvor_settings.h"

namespace pelvor {
namespace {

constexpr int kPictureSize = 48;

struct ProjectChoice {
    std::uint8_t Mode;
    int Row, Column;
    const char* Name;
    QStyle::StandardPixmap Picture;
};

// The buttons are created in this order, which also sets their Tab order; Row and Column alone
// decide where they stand. The picture given for PM_BluRay is not used as it is: the constructor
// puts BluRayIcon in its place.
const ProjectChoice kChoices[] = {
    {PM_Data, 0, 0, "Lbl_Data", QStyle::SP_DriveCDIcon},
    {PM_Multisession, 0, 1, "Lbl_Multisession", QStyle::SP_DriveCDIcon},
    {PM_CreateISO, 1, 0, "Lbl_IsoCreation", QStyle::SP_DriveHDIcon},
    {PM_BurnISO, 1, 1, "Lbl_IsoBurning", QStyle::SP_DriveHDIcon},
    {PM_AudioCD, 2, 0, "Lbl_AudioCD", QStyle::SP_MediaVolume},
    {PM_MP3, 2, 1, "Lbl_MP3", QStyle::SP_MediaVolume},
    {PM_DVDVideo, 3, 0, "Lbl_DvdVideo", QStyle::SP_DriveDVDIcon},
    {PM_BluRay, 3, 1, "Lbl_BlurayVideo", QStyle::SP_DriveDVDIcon},
};

// A mode without a case of its own gets the Blu-ray text, so a new kind in kChoices needs a case
// here too.
std::string ChoiceText(std::uint8_t mode) {
    switch (mode) {
    case PM_Data:
        return localise_string("Create a data disk");
    case PM_Multisession:
        return localise_string("Start/continue a multisession disk");
    case PM_CreateISO:
        return localise_string("Create an ISO image");
    case PM_BurnISO:
        return localise_string("Burn or modify an ISO image");
    case PM_AudioCD:
        return localise_string("Create an Audio CD");
    case PM_MP3:
        return localise_string("Create an Audio MP3 disk");
    case PM_DVDVideo:
        return localise_string("Burn a DVD Video");
    default:
        break;
    }
    return localise_string("Burn a Blu-ray Video");
}

// The style has no Blu-ray picture: the disc drive's, marked "BD" in blue, so that it is
// told apart from the DVD-Video choice at a glance.
QIcon BluRayIcon(const QStyle& style) {
    QPixmap picture = style.standardIcon(QStyle::SP_DriveDVDIcon).pixmap(kPictureSize);
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setBold(true);
    // Half the picture's height: a picture 48 pixels high gets letters of 24, and the mark keeps
    // its proportion should the style deliver a smaller one.
    font.setPixelSize(picture.height() / 2);
    painter.setFont(font);
    painter.setPen(QColor(0x00, 0x4A, 0xC8));
    painter.drawText(picture.rect(), Qt::AlignRight | Qt::AlignBottom, "BD");
    return QIcon(picture);
}

QPushButton* FlatButton(QWidget* parent, const char* name, const std::string& text,
                        const QIcon& icon) {
    auto* button = new QPushButton(QString::fromStdString(text), parent);
    button->setObjectName(name);
    button->setFlat(true);
    // Return picks the kind that has the keyboard.
    button->setAutoDefault(true);
    button->setIcon(icon);
    button->setStyleSheet("text-align: left");
    return button;
}

void SetBold(QPushButton& button, bool bold) {
    QFont font = button.font();
    font.setBold(bold);
    button.setFont(font);
}

// The pointer over a choice makes its caption bold: the button is as wide as that caption
// needs from the start, so that nothing of it is cut.
void KeepRoomForBold(QPushButton& button) {
    // The size hint depends on the current font, caption and icon size, so the width is measured
    // in bold and after the caller has set the icon size. A later change of caption or icon size
    // would leave the minimum width out of date.
    SetBold(button, true);
    button.setMinimumWidth(button.sizeHint().width());
    SetBold(button, false);
}

} // namespace

TfrmProjectType::TfrmProjectType(TPelvorSettings& settings, QWidget* parent)
    : QDialog(parent), FSettings(settings) {
    setObjectName("frmProjectType");
    setWindowTitle(QString::fromStdString(localise_string("Create a new project")));
    auto* layout = new QVBoxLayout(this);
    auto* header = new QLabel(
        QString::fromStdString(localise_string("Select the kind of project you want to start")),
        this);
    header->setObjectName("Lbl_Header");
    layout->addWidget(header);
    auto* grid = new QGridLayout;
    for (const ProjectChoice& choice : kChoices) {
        QPushButton* button =
            FlatButton(this, choice.Name, ChoiceText(choice.Mode),
                       choice.Mode == PM_BluRay ? BluRayIcon(*style())
                                                : style()->standardIcon(choice.Picture));
        button->setIconSize(QSize(kPictureSize, kPictureSize));
        KeepRoomForBold(*button);
        // Just the grid's buttons are watched; the open-existing button below keeps its plain
        // caption under the pointer.
        button->installEventFilter(this);
        // The lambda holds its own copy of the mode, as it runs on a click long after this loop
        // has ended.
        const std::uint8_t mode = choice.Mode;
        connect(button, &QPushButton::clicked, this, [this, mode] { Choose(mode); });
        grid->addWidget(button, choice.Row, choice.Column);
        FChoices.emplace_back(mode, button);
    }
    layout->addLayout(grid);
    FOpenExisting =
        FlatButton(this, "Lbl_OpenExisting", localise_string("Open an existing project..."),
                   style()->standardIcon(QStyle::SP_DialogOpenButton));
    connect(FOpenExisting, &QPushButton::clicked, this, [this] { OpenExisting(); });
    layout->addWidget(FOpenExisting, 0, Qt::AlignLeft);
}

std::uint8_t TfrmProjectType::Execute() {
    // The pointer left the choice it clicked with the window: no choice stays bold.
    for (const auto& [mode, button] : FChoices)
        SetBold(*button, false);
    CentreOver(*this, parentWidget());
    // The window it stands over may yet be placed (a window manager moves a window after it
    // is shown): the chooser follows it while it shows.
    if (parentWidget()) parentWidget()->installEventFilter(this);
    // This blocks until Choose accepts or the window is closed. The filter on the parent is needed
    // for that time alone and comes off directly afterwards.
    const bool chosen = exec() == QDialog::Accepted;
    if (parentWidget()) parentWidget()->removeEventFilter(this);
    // Written after a close without a choice too, when FProjectType still holds the previous one.
    // If PM_AudioCD was chosen last time and the window is now closed, the setting stays
    // PM_AudioCD while the caller gets PM_Data.
    FSettings.Man_DefaultProjectType = FProjectType;
    return chosen ? FProjectType : static_cast<std::uint8_t>(PM_Data);
}

QPushButton* TfrmProjectType::ChoiceButton(std::uint8_t mode) const {
    // A mode that has no button in the grid, such as PM_None, gives null.
    for (const auto& [own, button] : FChoices)
        if (own == mode) return button;
    return nullptr;
}

void TfrmProjectType::Choose(std::uint8_t mode) {
    FProjectType = mode;
    accept();
}

void TfrmProjectType::OpenExisting() {
    // Calling an empty std::function throws, so without a callback the click does nothing and the
    // chooser stays open.
    if (!OnOpenExistingProject) return;
    const std::optional<std::uint8_t> mode = OnOpenExistingProject();
    // Nothing opened, or no project after all: the chooser stays.
    if (mode && *mode != PM_None) Choose(*mode);
}

bool TfrmProjectType::eventFilter(QObject* watched, QEvent* event) {
    // The parent is watched only while Execute runs, so this cannot move a chooser that is not
    // being shown by it.
    if (watched == parentWidget() &&
        (event->type() == QEvent::Move || event->type() == QEvent::Resize))
        CentreOver(*this, parentWidget());
    if (event->type() == QEvent::Enter || event->type() == QEvent::Leave) {
        if (auto* button = qobject_cast<QPushButton*>(watched))
            SetBold(*button, event->type() == QEvent::Enter);
    }
    // The event is passed on and not swallowed, so the buttons and the parent still handle it
    // themselves.
    return QDialog::eventFilter(watched, event);
}

} // namespace pelvor
