/*
 * Shows how a check for a newer version stands and lets the user act on it. The constructor builds
 * a title band and two stacked pages without texts; Execute takes the software object, fills in
 * the texts and shows the window without blocking. From then on DoUpdateStateChanged redraws the
 * version page from the object's current state, and the buttons and links act through the same
 * FSoftware pointer. The settings page writes a new poll period to that object as soon as a radio
 * button is clicked.
 */
#include "app/ui/dialogs/frm_zel_tray_updater.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QStackedWidget>
#include <QStyle>
#include <QVBoxLayout>

#include "app/ui/dialogs/dialog_look.h"
#include "app/ui/zel_tray_updater.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/mended_texts.h"
#include "platform/desktop_open.h"

namespace pelvor {
namespace {

constexpr int kWidth = 476;
constexpr int kHeight = 208;
// The bytes run blue, green, red from the high end, so A8 is the blue part.
constexpr TColor kTitleBandColour = 0xA80000; // dark blue
// The indentation of the version lines under the message's first line.
constexpr std::string_view kVersionIndent = "            ";

QString Localised(const char* text) {
    return QString::fromStdString(localise_string(text));
}

// The message for a state; a carriage return of the message is a line break here.
std::string StateMessage(const TSoftwareObject& software) {
    const E_LastUpdateState state = software.LastUpdateState();
    // The states are compared by order: whatever comes before LUS_UpToDate counts as a check still
    // under way. A new state must be placed in the enum with that in mind.
    if (state < LUS_UpToDate)
        return "\n\n" + localise_string("Checking if a new version is available... Please wait");
    switch (state) {
    case LUS_UpToDate:
        return "\n\n" + localise_string("You're using the last version available!");
    // The leading line breaks move the text down in the label, which is aligned to the top. This
    // message has five lines of text and starts one break down, where the one-line messages start
    // two down.
    case LUS_UpdateAvailable:
        return "\n" + Format("A new %s version is available!", software.Product().ProductName) +
               "\n\n" + std::string(kVersionIndent) + localise_string("Installed version:") + " " +
               software.Version() + "\n" + std::string(kVersionIndent) +
               localise_string("Available version:") + " " + software.OnlineVersion() + "\n" +
               localise_string("Do you want to download it?");
    // The remaining states all read as a failed connection, so a state added after these two would
    // show this message until it has its own case.
    default:
        return "\n" + Mended(localise_string("ZEL server can be reached...")) + "\n\n" +
               Mended(localise_string("Check your internet connexion or firewall settings."));
    }
}

QLabel* LinkLabel(const char* name, QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::RichText);
    // Links react to the mouse only. QLabel opens no external links unless told to, so a click
    // emits linkActivated and the handlers connected to it decide what happens.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse);
    return label;
}

QString LinkText(const std::string& text) {
    // The target "#" is a placeholder, as the handlers ignore it. The text is escaped because the
    // label reads it as rich text, where a "<" or "&" in a translation would be taken for markup.
    return QString("<a href=\"#\">%1</a>").arg(QString::fromStdString(text).toHtmlEscaped());
}

} // namespace

TFrm_ZELTrayUpdater::TFrm_ZELTrayUpdater(QWidget* parent)
    : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint),
      OpenLink([](const std::string& link) { platform::OpenWithDesktop(link); }) {
    setObjectName("Frm_ZELTrayUpdater");
    setFixedSize(kWidth, kHeight);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* band = new QWidget(this);
    band->setObjectName("Pnl_Title");
    BuildTitleBand(*band);
    layout->addWidget(band);
    Pnl_Pages = new QStackedWidget(this);
    Pnl_Pages->setObjectName("Pnl_Pages");
    layout->addWidget(Pnl_Pages, 1);
    // Both builders add their page to Pnl_Pages, so the stack has to exist first. The version page
    // goes in first and is therefore the one the stack starts with.
    BuildVersionPanel();
    BuildSettingsPanel();
}

void TFrm_ZELTrayUpdater::BuildTitleBand(QWidget& band) {
    PaintBackground(band, ToQColor(kTitleBandColour, band.palette(), QPalette::Window));
    auto* row = new QHBoxLayout(&band);
    Lb_Title = new QLabel(&band);
    Lb_Title->setObjectName("Lb_Title");
    Lb_Title->setStyleSheet("color: white; font-weight: bold;");
    auto* icon = new QLabel(&band);
    icon->setObjectName("Img_Icon");
    icon->setPixmap(style()->standardIcon(QStyle::SP_BrowserReload).pixmap(24, 24));
    // The stretch gives the title the spare width and so pushes the icon to the right edge.
    row->addWidget(Lb_Title, 1);
    row->addWidget(icon);
}

void TFrm_ZELTrayUpdater::BuildVersionPanel() {
    Pnl_VersionInfo = new QWidget(Pnl_Pages);
    Pnl_VersionInfo->setObjectName("Pnl_VersionInfo");
    auto* layout = new QVBoxLayout(Pnl_VersionInfo);
    Lb_Message = new QLabel(Pnl_VersionInfo);
    Lb_Message->setObjectName("Lb_Message");
    Lb_Message->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    layout->addWidget(Lb_Message, 1);
    auto* buttons = new QHBoxLayout;
    Lb_Settings = LinkLabel("Lb_Settings", Pnl_VersionInfo);
    Lb_History = LinkLabel("Lb_History", Pnl_VersionInfo);
    Bt_No = new QPushButton(Pnl_VersionInfo);
    Bt_No->setObjectName("Bt_No");
    Bt_Right = new QPushButton(Pnl_VersionInfo);
    Bt_Right->setObjectName("Bt_Right");
    buttons->addWidget(Lb_Settings);
    buttons->addWidget(Lb_History);
    // The stretch keeps the links at the left and the buttons at the right, also when some of them
    // are hidden or empty.
    buttons->addStretch(1);
    buttons->addWidget(Bt_No);
    buttons->addWidget(Bt_Right);
    layout->addLayout(buttons);
    Pnl_Pages->addWidget(Pnl_VersionInfo);

    connect(Bt_No, &QPushButton::clicked, this, [this] { close(); });
    connect(Bt_Right, &QPushButton::clicked, this, [this] { RightButtonClick(); });
    connect(Lb_Settings, &QLabel::linkActivated, this, [this] { ShowSettings(); });
    connect(Lb_History, &QLabel::linkActivated, this, [this] {
        // The pointer is null until the first Execute.
        if (FSoftware) OpenLink(FSoftware->Product().HistoryPage());
    });
}

void TFrm_ZELTrayUpdater::BuildSettingsPanel() {
    Pnl_Settings = new QWidget(Pnl_Pages);
    Pnl_Settings->setObjectName("Pnl_Settings");
    auto* layout = new QVBoxLayout(Pnl_Settings);
    Lb_SettingsHeader = new QLabel(Pnl_Settings);
    Lb_SettingsHeader->setObjectName("Lb_SettingsHeader");
    layout->addWidget(Lb_SettingsHeader);
    // The table holds the addresses of the member pointers, so that the loop can fill the members
    // themselves. The number is the poll period in days, and 0 stands for a check on each use;
    // ShowSettings compares with the same three values.
    const std::pair<QRadioButton**, std::pair<const char*, int>> choices[] = {
        {&Rb_EachUse, {"Rb_EachUse", 0}},
        {&Rb_Weekly, {"Rb_Weekly", 7}},
        {&Rb_Monthly, {"Rb_Monthly", 30}},
    };
    for (const auto& [button, row] : choices) {
        *button = new QRadioButton(Pnl_Settings);
        (*button)->setObjectName(row.first);
        layout->addWidget(*button);
        // The clicked signal comes from the user alone. With toggled, the setChecked calls in
        // ShowSettings would write the period back each time the page opens.
        connect(*button, &QRadioButton::clicked, this,
                [this, days = row.second] { ChoosePeriod(days); });
    }
    Bt_SettingsOk = new QPushButton(Pnl_Settings);
    Bt_SettingsOk->setObjectName("Bt_SettingsOk");
    layout->addWidget(Bt_SettingsOk, 0, Qt::AlignRight);
    Pnl_Pages->addWidget(Pnl_Settings);
    // There is nothing left to save here, because the period was stored when its button was
    // clicked; this only returns to the version page.
    connect(Bt_SettingsOk, &QPushButton::clicked, this,
            [this] { Pnl_Pages->setCurrentWidget(Pnl_VersionInfo); });
}

bool TFrm_ZELTrayUpdater::Execute(TSoftwareObject& aSoftware) {
    // The pointer is kept after this call returns, since the window stays open. The object must
    // live as long as the window can be used or updated.
    FSoftware = &aSoftware;
    setWindowTitle(QString::fromStdString(aSoftware.Product().ProductNameWithVersion(false)));
    // Texts are looked up on each call and not in the constructor, so a change of language takes
    // effect the next time the window is shown.
    Lb_Title->setText(Localised("ZEL updater module"));
    Lb_Settings->setText(LinkText(localise_string("Change update settings...")));
    Bt_No->setText(Localised("No"));
    Bt_SettingsOk->setText(Localised("Ok"));
    Lb_SettingsHeader->setText(Localised("Select your update period:"));
    Rb_EachUse->setText(Localised("On each use"));
    Rb_Weekly->setText(Localised("Once a week"));
    Rb_Monthly->setText(Localised("Once a month"));
    // With the fixed size of 476 by 208 the offset is (238, 104): an owner centred on (800, 450)
    // puts the top left corner at (562, 346). Without an owner the position is left to the window
    // system.
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - QPoint(width() / 2, height() / 2));
    // The state is applied before the window shows, so that it never appears with the message of
    // an earlier check.
    DoUpdateStateChanged();
    show();
    // The window takes the keyboard: Enter answers with the right button, Escape closes it.
    raise();
    activateWindow();
    Bt_Right->setFocus();
    return true;
}

void TFrm_ZELTrayUpdater::DoUpdateStateChanged() {
    if (!FSoftware) return;
    const E_LastUpdateState state = FSoftware->LastUpdateState();
    // A change of state brings the user back from the settings page, so the outcome of the check
    // is not missed.
    Pnl_Pages->setCurrentWidget(Pnl_VersionInfo);
    // An available update shows No and Yes, LUS_Started shows neither button, and the other states
    // show a single Ok.
    Bt_No->setVisible(state == LUS_UpdateAvailable);
    Bt_Right->setVisible(state != LUS_Started);
    Bt_Right->setText(state == LUS_UpdateAvailable ? Localised("Yes") : Localised("Ok"));
    Bt_Right->setDefault(true);
    Lb_Message->setText(QString::fromStdString(StateMessage(*FSoftware)));
    const bool has_history = !FSoftware->Product().FHistoryPage.empty();
    // An empty text makes the link vanish without hiding the label.
    Lb_History->setText(state == LUS_UpdateAvailable && has_history
                            ? LinkText(localise_string("What's news?"))
                            : QString());
}

// "Yes" only opens the product page and offers to save the project: the user installs the
// new version himself, and everything else keeps running meanwhile.
void TFrm_ZELTrayUpdater::RightButtonClick() {
    // The state is read before the window closes, so what follows rests on the answer the user
    // saw. A true value also means that FSoftware is not null.
    const bool download = FSoftware && FSoftware->LastUpdateState() == LUS_UpdateAvailable;
    close();
    if (!download) return;
    OpenLink(FSoftware->Product().ProductPageLink());
    // The callback is optional, and calling an empty std::function would throw.
    if (OnDownloadAccepted) OnDownloadAccepted();
}

void TFrm_ZELTrayUpdater::ShowSettings() {
    if (!FSoftware) return;
    const int period = FSoftware->PollPeriod();
    // The marks are set from the stored period before the page comes up: a period of 7 marks the
    // weekly button.
    Rb_EachUse->setChecked(period == 0);
    Rb_Weekly->setChecked(period == 7);
    Rb_Monthly->setChecked(period == 30);
    Pnl_Pages->setCurrentWidget(Pnl_Settings);
}

void TFrm_ZELTrayUpdater::ChoosePeriod(int Days) {
    // The new period goes straight to the software object; no copy is kept in the dialog.
    if (FSoftware) FSoftware->SetPollPeriod(Days);
}

} // namespace pelvor
