/*
 * Shows any dialog definition in one reusable modal form. The constructor makes every widget the
 * form may need; Execute then has Prepare restyle, fill, show or hide and measure them for one
 * definition, runs the modal loop and gathers the results. Buttons, Escape and the count-down
 * finish through Answer, which records the value and closes the form, while a plain rejection
 * leaves the 0 that showEvent set. Because the form is reused, Prepare and showEvent must reset
 * what the previous definition left, and fonts and texts must be set before LayOut measures them.
 */
#include "app/ui/dialogs/frm_generic_dialog.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStyle>
#include <QTextDocument>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

#include "app/ui/controls/menu_mnemonics.h"
#include "app/ui/dialogs/dialog_look.h"
#include "foundation/mended_texts.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// Left to right on the button panel.
constexpr TMsgDlgBtn kFormOrder[] = {mbYes,   mbYesToAll, mbNo,    mbNoToAll, mbOK,   mbCancel,
                                     mbAbort, mbIgnore,   mbRetry, mbAll,     mbHelp, mbClose};

// Indexed by the TMsgDlgBtn value, so the order must follow that enumeration and not the panel
// order above.
constexpr const char* kButtonNames[kMsgDlgBtnCount] = {
    "Bt_Yes",    "Bt_No",  "Bt_OK",      "Bt_Cancel",   "Bt_Abort", "Bt_Retry",
    "Bt_Ignore", "Bt_All", "Bt_NoToAll", "Bt_YesToAll", "Bt_Help",  "Bt_Close"};

// Sizes are in pixels. The button margin is also used doubled, as the gap between neighbouring
// buttons.
constexpr int kButtonWidth = 65, kMinButtonHeight = 25, kButtonMargin = 5;
constexpr int kIconMargin = 7, kIconSize = 32;
constexpr int kSplitterHeight = 3, kPanelMargin = 8;
constexpr int kMinClientWidth = 400, kMaxLabelWidth = 700;

QString ToQ(const std::string& text) {
    return QString::fromStdString(text);
}

// The rectangle is far larger than a caption needs, so it doesn't limit the result. Line breaks in
// the text are honoured, so a caption of two lines measures two lines high.
int TextHeight(const QFont& font, const QString& text) {
    return QFontMetrics(font).boundingRect(QRect(0, 0, 10000, 10000), 0, text).height();
}

int TextWidth(const QFont& font, const QString& text) {
    return QFontMetrics(font).horizontalAdvance(text);
}

// The natural size of rich text laid out at most `maxWidth` wide.
QSize RichTextSize(const QFont& font, const QString& html, int maxWidth) {
    // Lays the text out twice: first at the widest allowed width to learn the ideal width, then at
    // that width to get the matching height. With a limit of 700 and an ideal width of 312.4, the
    // result is 313 wide. A negative text width would turn wrapping off, hence the lower bound of
    // 1.
    QTextDocument document;
    document.setDefaultFont(font);
    // The document's own margin would otherwise be counted on top of the margins LayOut adds.
    document.setDocumentMargin(0);
    document.setHtml(html);
    document.setTextWidth(std::max(1, maxWidth));
    const int width = std::min(maxWidth, static_cast<int>(std::ceil(document.idealWidth())));
    document.setTextWidth(std::max(1, width));
    return {width, static_cast<int>(std::ceil(document.size().height()))};
}

} // namespace

TfrmGenericDialog::TfrmGenericDialog(QWidget* parent) : QDialog(parent) {
    setObjectName("frmGenericDialog");
    setModal(true);
    auto* formLayout = new QVBoxLayout(this);
    formLayout->setContentsMargins(0, 0, 0, 0);
    formLayout->setSpacing(0);

    FMainPanel = new QWidget(this);
    FMainPanel->setObjectName("Pnl_Main");
    auto* mainLayout = new QHBoxLayout(FMainPanel);
    mainLayout->setContentsMargins(0, kPanelMargin, kPanelMargin, kPanelMargin);
    mainLayout->setSpacing(0);
    FIcon = new QLabel(FMainPanel);
    FIcon->setObjectName("Img_Icon");
    FIcon->setAlignment(Qt::AlignCenter);
    // The spacing on both sides of the icon matches the two icon margins ShowIcon includes in its
    // returned width.
    mainLayout->addSpacing(kIconMargin);
    mainLayout->addWidget(FIcon, 0, Qt::AlignTop);
    mainLayout->addSpacing(kIconMargin);
    auto* textColumn = new QVBoxLayout;
    textColumn->setSpacing(0);
    FHtmlLabel = new QLabel(FMainPanel);
    FHtmlLabel->setObjectName("Lbl_Html");
    FHtmlLabel->setTextFormat(Qt::RichText);
    FHtmlLabel->setWordWrap(true);
    FHtmlLabel->setAttribute(Qt::WA_TranslucentBackground);
    textColumn->addWidget(FHtmlLabel);
    textColumn->addStretch(1);
    FRadioGroup = new QGroupBox(FMainPanel);
    FRadioGroup->setObjectName("Rg_Choice");
    FRadioLayout = new QVBoxLayout(FRadioGroup);
    FRadioButtons = new QButtonGroup(this);
    textColumn->addWidget(FRadioGroup);
    FEdit = new QLineEdit(FMainPanel);
    FEdit->setObjectName("Ed_Text");
    // Lets eventFilter see double clicks before the edit box handles them.
    FEdit->installEventFilter(this);
    textColumn->addWidget(FEdit);
    mainLayout->addLayout(textColumn, 1);
    formLayout->addWidget(FMainPanel, 1);

    FSplitter = new QFrame(this);
    FSplitter->setObjectName("Pnl_Splitter");
    FSplitter->setFixedHeight(kSplitterHeight);
    formLayout->addWidget(FSplitter);

    FButtonPanel = new QWidget(this);
    FButtonPanel->setObjectName("Pnl_Buttons");
    auto* buttonLayout = new QHBoxLayout(FButtonPanel);
    buttonLayout->setContentsMargins(kButtonMargin, kButtonMargin, kButtonMargin, kButtonMargin);
    buttonLayout->setSpacing(2 * kButtonMargin);
    FActionButton = new QPushButton(FButtonPanel);
    FActionButton->setObjectName("Bt_Action");
    FActionButton->setAutoDefault(false);
    // The handler is looked up at the click, because each definition brings its own. Running it
    // doesn't call Answer, so the click alone leaves the form open.
    connect(FActionButton, &QPushButton::clicked, this, [this] {
        if (FActionHandler) FActionHandler();
    });
    buttonLayout->addWidget(FActionButton);
    FCheckBox = new QCheckBox(FButtonPanel);
    FCheckBox->setObjectName("Cb_DontShowAgain");
    buttonLayout->addWidget(FCheckBox);
    buttonLayout->addStretch(1);
    // Buttons join the layout in panel order but are stored under their enumeration value, so
    // other methods can index FAnswerButtons directly.
    for (const TMsgDlgBtn button : kFormOrder) {
        auto* answer = new QPushButton(ToQ(DialogButtonInfo(button).FormCaption), FButtonPanel);
        answer->setObjectName(kButtonNames[button]);
        // Push buttons in a QDialog are auto-default unless told otherwise, and QDialog could then
        // pick one for Enter in a definition that names no default.
        answer->setAutoDefault(false);
        answer->resize(kButtonWidth, kMinButtonHeight);
        const int value = DialogButtonInfo(button).Answer;
        connect(answer, &QPushButton::clicked, this, [this, value] { Answer(value); });
        buttonLayout->addWidget(answer);
        FAnswerButtons[button] = answer;
    }
    formLayout->addWidget(FButtonPanel);

    // One tick a second. The timer is only set up here; Prepare starts it for definitions with a
    // count-down.
    FTimer.setInterval(1000);
    connect(&FTimer, &QTimer::timeout, this, [this] { Tick(); });
}

TfrmGenericDialog::~TfrmGenericDialog() = default;

// Also sets the elapsed seconds back to 0, so the full time counts again from the next tick.
void TfrmGenericDialog::SetCountDownTime(int seconds) {
    FCountDownTime = seconds;
    FCurrentTime = 0;
}

TDialogFormResult TfrmGenericDialog::Execute(const TCustomZELDialogManager& manager,
                                             TZELDialogsBody& body) {
    Prepare(manager, body);
    exec();
    // Answer has already stopped the timer, but a rejection has not; a later tick would otherwise
    // act on a closed form.
    FTimer.stop();
    TDialogFormResult result;
    // Still 0 from showEvent if the form closed without going through Answer.
    result.Answer = FReturnValue;
    if (CollectsFormResults(FReturnValue)) {
        FEditResult = FEdit->text().toStdString();
        // The ids are line indexes, and checkedId gives -1 when no choice is checked.
        FRadioResult = FRadioButtons->checkedId();
    }
    result.EditResult = FEditResult;
    result.RadioResult = FRadioResult;
    // A hidden box reports false even if the definition set it as checked.
    result.CheckBoxChecked = body.DlgCheckBox.Visible && FCheckBox->isChecked();
    return result;
}

// The order matters: the look comes first because its fonts are measured later, the texts come
// before ArrangeButtons and LayOut, and the timer starts last.
void TfrmGenericDialog::Prepare(const TCustomZELDialogManager& manager, TZELDialogsBody& body) {
    ApplyLook(manager);

    // The form is reused, so the previous definition's default has to be withdrawn first.
    for (QPushButton* button : FAnswerButtons)
        button->setDefault(false);
    FDefaultButton = body.DefaultButton;
    // A default that isn't among the offered buttons is dropped, so that neither the focus nor the
    // count-down refers to a hidden button.
    if (body.Buttons.Has(FDefaultButton))
        FAnswerButtons[FDefaultButton]->setDefault(true);
    else
        FDefaultButton = kNoDefaultButton;

    FCloseBoxShown = body.DisplaySystemCloseButton;
    FCancelOffered = body.Buttons.Has(mbCancel);
    // Changing a window flag hides a visible window, so this is done before exec shows the form.
    setWindowFlag(Qt::WindowSystemMenuHint, FCloseBoxShown);
    setWindowFlag(Qt::WindowCloseButtonHint, FCloseBoxShown);

    const int iconAllowance = ShowIcon(manager, body);

    FCheckBox->setVisible(body.DlgCheckBox.Visible);
    FCheckBox->setChecked(body.DlgCheckBox.Checked);
    FCheckBox->setText(ToQ(body.DlgCheckBox.Text));
    FCheckBox->setToolTip(ToQ(body.DlgCheckBox.Hint));
    setWindowTitle(
        ToQ(DialogFormCaption(body, QApplication::applicationDisplayName().toStdString())));

    // Lines that read wrong keep their catalogue keys in the definitions.
    FLines.clear();
    for (const std::string& line : body.HTMLText)
        FLines.push_back(Mended(line));
    FEdit->setVisible(body.DlgEdit.Visible);
    FEdit->setText(ToQ(body.DlgEdit.Text));
    FillRadioGroup(body.DlgRadioGroup);

    if (body.DlgCountDown.Activate) {
        FCountDownText = body.DlgCountDown.Text;
        SetCountDownTime(body.DlgCountDown.Time);
        // The count-down line must be the last one: Tick replaces the last line, and LayOut
        // measures it through FLines.back().
        FLines.push_back(CountDownLine(body.DlgCountDown.Time));
    }
    ShowLines();

    // Starts at the minimum; ArrangeButtons raises it through the reference when a caption needs
    // more, and LayOut then sizes the panel by it.
    int buttonHeight = kMinButtonHeight;
    const auto [buttonsWidth, buttonCount] = ArrangeButtons(body, buttonHeight);
    LayOut(manager, body, iconAllowance, buttonsWidth, buttonCount, buttonHeight);

    if (body.DlgCountDown.Activate)
        FTimer.start();
    else
        FTimer.stop();
}

void TfrmGenericDialog::ApplyLook(const TCustomZELDialogManager& manager) {
    const QFont font = ToQFont(manager.Font, QApplication::font());
    for (QWidget* widget : {static_cast<QWidget*>(this), static_cast<QWidget*>(FHtmlLabel),
                            static_cast<QWidget*>(FRadioGroup), static_cast<QWidget*>(FCheckBox)})
        widget->setFont(font);
    const QPalette style = QApplication::palette();
    if (manager.Font.Color != clNone) {
        const QColor text = ToQColor(manager.Font.Color, style, QPalette::WindowText);
        for (QWidget* widget :
             {static_cast<QWidget*>(FHtmlLabel), static_cast<QWidget*>(FRadioGroup),
              static_cast<QWidget*>(FCheckBox)}) {
            // Changes one role in a copy of the widget's palette, so its other colours stay as
            // they were.
            QPalette palette = widget->palette();
            palette.setColor(QPalette::WindowText, text);
            widget->setPalette(palette);
        }
    }
    PaintBackground(*this, ToQColor(manager.ColorOutside, style, QPalette::Window));
    PaintBackground(*FMainPanel, ToQColor(manager.ColorInsde, style, QPalette::Window));
    PaintBackground(*FRadioGroup, ToQColor(manager.ColorInsde, style, QPalette::Window));
    PaintBackground(*FSplitter, ToQColor(manager.ColorSplitter, style, QPalette::Mid));
}

// Returns the width the icon takes from the text: 32 + 2 * 7 = 46 for a standard icon, the image
// list's width plus 14 for a custom one, and 0 when there is no picture.
int TfrmGenericDialog::ShowIcon(const TCustomZELDialogManager& manager,
                                const TZELDialogsBody& body) {
    FIcon->clear();
    if (body.DialogType() == mtCustom) {
        const std::shared_ptr<TDialogImageList> images = manager.Images();
        QPixmap picture;
        // The index and the list are both checked before the access. If either fails, the picture
        // stays null, just as it does for bytes that can't be decoded.
        if (body.ImageIndex >= 0 && images &&
            static_cast<std::size_t>(body.ImageIndex) < images->Images.size()) {
            const auto& bytes = images->Images[static_cast<std::size_t>(body.ImageIndex)];
            picture.loadFromData(bytes.data(), static_cast<uint>(bytes.size()));
        }
        if (picture.isNull()) {
            FIcon->hide();
            return 0;
        }
        // A picture that isn't null can only have come from the list, so images is valid here.
        // scaled() stretches to exactly the list's size without keeping the proportions.
        FIcon->setPixmap(picture.scaled(images->Width, images->Height));
        FIcon->setFixedSize(images->Width, images->Height);
        FIcon->show();
        return images->Width + 2 * kIconMargin;
    }
    FIcon->setPixmap(style()->standardIcon(DialogTypePixmap(body.DialogType())).pixmap(kIconSize));
    FIcon->setFixedSize(kIconSize, kIconSize);
    FIcon->show();
    return kIconSize + 2 * kIconMargin;
}

void TfrmGenericDialog::FillRadioGroup(const TDlgRadioGroup& group) {
    // buttons() returns a list of its own, so removing and deleting during the loop is fine.
    // Deleting a button also takes it out of the layout.
    for (QAbstractButton* old : FRadioButtons->buttons()) {
        FRadioButtons->removeButton(old);
        delete old;
    }
    FRadioGroup->setVisible(group.Shows());
    if (!group.Shows()) return;
    if (!group.Caption.empty()) FRadioGroup->setTitle(ToQ(group.Caption));
    for (std::size_t i = 0; i < group.Lines.size(); ++i) {
        auto* choice = new QRadioButton(ToQ(group.Lines[i]), FRadioGroup);
        // The line index serves as the id, which ties ChoiceIndex below to the value Execute reads
        // back.
        FRadioButtons->addButton(choice, static_cast<int>(i));
        FRadioLayout->addWidget(choice);
    }
    // An index that matches no line finds no button, and the group then opens with nothing chosen.
    if (QAbstractButton* chosen = FRadioButtons->button(group.ChoiceIndex))
        chosen->setChecked(true);
}

// Captions are collected first and assigned afterwards, because the Alt letters can only be shared
// out once all shown captions are known. The returned width has no gaps in it: three buttons of 65
// give {195, 3}, and LayOut adds the spacing.
std::pair<int, int> TfrmGenericDialog::ArrangeButtons(TZELDialogsBody& body, int& height) {
    const QFont formFont = font();
    int summed = 0, count = 0;
    // The shown buttons and their captions, each given an Alt+letter of its own.
    std::vector<QPushButton*> shown;
    QStringList captions;
    for (std::size_t i = 0; i < kMsgDlgBtnCount; ++i) {
        const auto button = static_cast<TMsgDlgBtn>(i);
        QPushButton* answer = FAnswerButtons[button];
        answer->setVisible(body.Buttons.Has(button));
        if (!body.Buttons.Has(button)) continue;
        shown.push_back(answer);
        captions.push_back(ToQ(body.ButtonsTexOverride.Text(button)));
    }
    FActionButton->setVisible(body.DlgActionBtn.Visible);
    // Emptied when the button is hidden, so the form doesn't hold on to an earlier definition's
    // handler.
    FActionHandler = body.DlgActionBtn.Visible ? body.DlgActionBtn.Onclick : nullptr;
    if (body.DlgActionBtn.Visible) {
        shown.push_back(FActionButton);
        captions.push_back(ToQ(body.DlgActionBtn.Caption));
    }
    captions = WithMnemonics(captions);
    // shown and captions were filled in step, so one index serves both.
    for (std::size_t i = 0; i < shown.size(); ++i) {
        const QString& text = captions[static_cast<qsizetype>(i)];
        shown[i]->setText(text);
        // Two blanks on each side are measured as padding. A caption that comes to 40 with them
        // still gets 65, one that comes to 90 gets 90.
        const int width = std::max(kButtonWidth, TextWidth(formFont, "  " + text + "  "));
        height = std::max(height, TextHeight(formFont, text));
        shown[i]->setFixedWidth(width);
        summed += width;
        ++count;
    }
    // Hidden buttons get the common height as well, so a row never mixes heights, whatever is
    // shown.
    for (QPushButton* button : FAnswerButtons)
        button->setFixedHeight(height);
    FActionButton->setFixedHeight(height);
    return {summed, count};
}

void TfrmGenericDialog::LayOut(const TCustomZELDialogManager& manager, const TZELDialogsBody& body,
                               int iconAllowance, int buttonsWidth, int buttonCount,
                               int buttonHeight) {
    const QFont formFont = font();
    const QString checkText = ToQ(body.DlgCheckBox.Text);
    // The bottom row sets the first width. With a check text 250 wide and three buttons of 65 it
    // is 250 + 30 + 195 + 10 + 40 = 525; without a check text and with two such buttons it is 200,
    // so the minimum of 400 applies.
    int width =
        std::max(kMinClientWidth, TextWidth(formFont, checkText) + buttonCount * 2 * kButtonMargin +
                                      buttonsWidth + 2 * kButtonMargin + 40);
    width = std::max(width, TextWidth(formFont, windowTitle()));
    int panelHeight = buttonHeight + 2 * kButtonMargin;
    if (body.DlgCheckBox.Visible)
        panelHeight = std::max(panelHeight, TextHeight(formFont, checkText));
    FButtonPanel->setFixedHeight(panelHeight);

    const TDialogMarging margins =
        manager.AllignHtmlWithMargins ? manager.DialogHtmlMarging : TDialogMarging{0, 0, 0, 0};
    FHtmlLabel->setContentsMargins(margins.Left, margins.Top, margins.Right, margins.Bottom);
    // The icon and the side margins come off the 700 limit: with a standard icon and no margins
    // the text wraps at 654.
    const QSize label = RichTextSize(FHtmlLabel->font(), FHtmlLabel->text(),
                                     kMaxLabelWidth - margins.Left - iconAllowance - margins.Right);
    // Fixing the size keeps the label at the wrapping just measured, even if the form ends up
    // wider.
    FHtmlLabel->setFixedSize(label.width() + margins.Left + margins.Right,
                             label.height() + margins.Top + margins.Bottom);
    width = std::max(width, iconAllowance + label.width() + margins.Left + margins.Right);
    int height = margins.Top + label.height() + margins.Bottom;

    // The form isn't shown yet, so isVisible() would be false; isVisibleTo asks whether the icon
    // will appear along with the form.
    if (body.DialogType() == mtCustom && FIcon->isVisibleTo(this))
        height = std::max(height, FIcon->height() + 10);
    if (body.DlgCountDown.Activate) {
        const int line =
            std::max(TextHeight(formFont, "L"), TextHeight(formFont, ToQ(FLines.back())));
        height += 2 * line;
    }
    height += 2 * kPanelMargin + panelHeight;

    int radioAndEdit = 0;
    if (body.DlgRadioGroup.Shows()) {
        const int line = std::max(TextHeight(formFont, "L"),
                                  TextHeight(formFont, ToQ(body.DlgRadioGroup.Lines.front())));
        // Each choice gets its text height plus 15: three choices of 16 give 3 * 31 = 93.
        radioAndEdit = static_cast<int>(body.DlgRadioGroup.Lines.size()) * (line + 15);
        FRadioGroup->setMinimumHeight(radioAndEdit);
    }
    if (body.DlgEdit.Visible) {
        radioAndEdit +=
            std::max(TextHeight(formFont, "L"), TextHeight(formFont, ToQ(body.DlgEdit.Text)));
        height += radioAndEdit;
    }
    height = std::max(height, radioAndEdit + 100) + kSplitterHeight;

    // Makes the layout take in the new sizes and visibilities at once; otherwise minimumSize()
    // below could still describe the previous definition.
    layout()->invalidate();
    layout()->activate();
    // The sums above are an estimate, and the layout's own minimum wins wherever it is larger.
    const QSize client = QSize(width, height).expandedTo(layout()->minimumSize());
    // Set before resizing, because a larger minimum left by the previous definition would keep the
    // form from shrinking.
    setMinimumSize(client);
    resize(client);
    // Comes last, since centring needs the final size.
    Place(manager.Position);
}

void TfrmGenericDialog::Place(TPosition position) {
    // Without an active window the owner is null, and the form is centred on the screen's
    // available area as for the two centre positions.
    const QWidget* owner = position == poScreenCenter || position == poDesktopCenter
                               ? nullptr
                               : QApplication::activeWindow();
    const QRect area =
        owner && owner != this ? owner->frameGeometry() : screen()->availableGeometry();
    // The difference of the centres is the top left corner: a 400 x 200 form in an area of 1920 x
    // 1080 at the origin has 959,539 - 199,99 = 760,440.
    move(area.center() - rect().center());
}

// Resets the state of the run before the user can answer. FAnswering is still true from the last
// answer, and left so it would let a form without a close box be closed.
void TfrmGenericDialog::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    FReturnValue = 0;
    FCurrentTime = 0;
    FAnswering = false;
    if (FEdit->isVisibleTo(this)) {
        FEdit->setFocus();
        if (FEdit->text().isEmpty())
            FEdit->end(false);
        else
            FEdit->selectAll();
    } else if (FDefaultButton < kMsgDlgBtnCount) {
        FAnswerButtons[FDefaultButton]->setFocus();
    } else {
        // No answer button takes the focus, so a key press answers nothing.
        setFocus();
    }
}

// A form without a close box can still be sent a close request by the window system; it is ignored
// unless an answer is already closing the form.
void TfrmGenericDialog::closeEvent(QCloseEvent* event) {
    if (!FCloseBoxShown && !FAnswering) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TfrmGenericDialog::keyPressEvent(QKeyEvent* event) {
    // Handled before the base class, which would turn Escape into reject(): that gives 0 instead
    // of Cancel's value, and does nothing when there is no close box.
    if (event->key() == Qt::Key_Escape && event->modifiers() == Qt::NoModifier && FCancelOffered) {
        Answer(DialogButtonInfo(mbCancel).Answer);
        return;
    }
    QDialog::keyPressEvent(event);
}

// Doesn't touch FReturnValue, so Execute reports the 0 set when the form was shown.
void TfrmGenericDialog::reject() {
    if (FCloseBoxShown || FAnswering) QDialog::reject();
}

bool TfrmGenericDialog::eventFilter(QObject* watched, QEvent* event) {
    // Selects the whole text where the edit box would select one word; returning true keeps the
    // box from handling the click as well.
    if (watched == FEdit && event->type() == QEvent::MouseButtonDblClick) {
        FEdit->selectAll();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// done() gets the same code for every answer, so the real value travels in FReturnValue.
// FAnswering has to be set before done(), because it is what lets closeEvent and reject through
// when there is no close box.
void TfrmGenericDialog::Answer(int value) {
    FReturnValue = value;
    FAnswering = true;
    FTimer.stop();
    done(QDialog::Accepted);
}

// With a time of 3 the form opens reading 3, the next ticks show 2, 1 and 0, and the fourth tick
// answers.
void TfrmGenericDialog::Tick() {
    ++FCurrentTime;
    if (!FLines.empty()) FLines.pop_back();
    FLines.push_back(CountDownLine(FCountDownTime - FCurrentTime));
    ShowLines();
    // One tick after the line read 0. Without a default that answers, the dialog closes
    // with 0 rather than count on for ever.
    if (FCurrentTime >= FCountDownTime + 1) Answer(DefaultButtonAnswer(FDefaultButton));
}

std::string TfrmGenericDialog::CountDownLine(int seconds) const {
    return FormatNamed("{message, time}{message} {time} seconds.",
                       {FCountDownText, std::to_string(seconds)});
}

// In rich text a line feed is only white space, so visible breaks must come from markup within the
// lines. Tick calls this every second, while the label keeps the size LayOut gave it for the first
// count-down line.
void TfrmGenericDialog::ShowLines() {
    QStringList lines;
    for (const std::string& line : FLines)
        lines << ToQ(line);
    FHtmlLabel->setText(lines.join('\n'));
}

} // namespace pelvor
