/*
 * Serves named property reads and writes on a QObject by looking up the name and the object's
 * class in one table, kProperties, whose entries pair a class test with accessor functions. A name
 * that the table does not resolve falls through to the object's own IQtComponentObjects or its
 * dynamic properties. Simple values travel as TPublishedValue, while fonts and string lists come
 * back as small wrapper objects that read and write the live control. The component and these
 * wrappers hold the QObject by QPointer, so they answer with empty results or false once it is
 * destroyed. The accessors cast without a null check, so they may run only after the entry's class
 * test has passed.
 */
#include "foundation/ui/qt_published_component.h"

#include "foundation/date_time.h"

#include <QAbstractButton>
#include <QAbstractSlider>
#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QFontComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSpinBox>
#include <QTextEdit>
#include <QTimeEdit>
#include <QVariant>

#include <cmath>

#include "foundation/declared_properties.h"
#include "foundation/published_property_text.h"
#include "foundation/ui/qt_localiser_components.h"

namespace pelvor {
namespace {

// The position in each of these name arrays is the stored value, so False is 0 and True is 1, and
// the order must not change.
constexpr std::string_view kBooleanNames[] = {"False", "True"};
constexpr std::string_view kPitchNames[] = {"fpDefault", "fpVariable", "fpFixed"};
constexpr std::string_view kQualityNames[] = {"fqDefault",         "fqDraft",       "fqProof",
                                              "fqNonAntialiased",  "fqAntialiased", "fqClearType",
                                              "fqClearTypeNatural"};
// Here the position is a bit number: fsBold is bit 0 and fsUnderline bit 2, so a mask of 5 means
// bold and underlined. The Style accessors below use the same bits.
constexpr std::string_view kFontStyleNames[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};

QString ToQString(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

// A value that holds no string reads as empty text instead of failing.
std::string Text(const TPublishedValue& value) {
    if (const auto* text = std::get_if<std::string>(&value)) return *text;
    return {};
}

std::int64_t Number(const TPublishedValue& value) {
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    if (const auto* real = std::get_if<long double>(&value)) return std::llround(*real);
    return 0;
}

// The counterpart of Number for float properties: a whole number is widened, and anything that is
// not numeric gives 0.
long double Real(const TPublishedValue& value) {
    if (const auto* real = std::get_if<long double>(&value)) return *real;
    if (const auto* number = std::get_if<std::int64_t>(&value)) return *number;
    return 0;
}

// Qt's setters take int, so a wider number is pinned to the nearest limit rather than wrapped:
// 3000000000 becomes 2147483647.
int ClampedInt(std::int64_t value) {
    return static_cast<int>(std::clamp<std::int64_t>(value, INT_MIN, INT_MAX));
}

// Dates and times as day counts from 30 December 1899, the fraction being the time of day.
const QDate kDayZero(1899, 12, 30);

// Whole days and the time of day are added separately: noon on 1 January 1900 is 2 days after day
// zero plus half a day, so 2.5.
long double ToDateTime(const QDateTime& value) {
    return kDayZero.daysTo(value.date()) +
           value.time().msecsSinceStartOfDay() / static_cast<double>(kMsPerDay);
}
QDateTime FromDateTime(long double value) {
    // Rounding down, not towards zero, keeps the remaining fraction between 0 and 1 for days
    // before day zero too. The value -0.25 gives day -1 and 0.75 of a day, which is 18:00 on 29
    // December 1899, and ToDateTime turns that back into -0.25.
    const long double days = std::floor(value);
    const auto ms = static_cast<int>(std::llround((value - days) * static_cast<double>(kMsPerDay)));
    // A fraction just below 1 can round up to a full day of milliseconds, which QTime does not
    // accept, so it is held at 23:59:59.999.
    return QDateTime(kDayZero.addDays(static_cast<qint64>(days)),
                     QTime::fromMSecsSinceStartOfDay(std::min(ms, 86399999)));
}

// Null for a null object as well as for one of another class; Is and the class tests below rely on
// both.
template <typename W> W* As(QObject* object) {
    return qobject_cast<W*>(object);
}

// ---------------------------------------------------------------------------- string lists

struct StringListOps {
    // Plain function pointers, so that one constant table can serve all controls of a class. The
    // object passed in must be of the class the table was written for.
    std::vector<std::string> (*lines)(QObject*);
    void (*set_lines)(QObject*, const std::vector<std::string>&);
    // The index must be below the current line count; TQtStringList::SetLine checks this before it
    // calls.
    bool (*set_line)(QObject*, std::size_t, std::string_view);
};

std::vector<std::string> SplitLines(const QString& text) {
    return TextToLines(text.toStdString());
}
// The newline stands between lines only, so "a" and "b" give "a\nb" with none at the end.
QString JoinLines(const std::vector<std::string>& lines) {
    QStringList list;
    for (const std::string& line : lines)
        list << ToQString(line);
    return list.join('\n');
}

std::vector<std::string> ComboLines(QObject* object) {
    auto* combo = As<QComboBox>(object);
    std::vector<std::string> lines;
    for (int i = 0; i < combo->count(); ++i)
        lines.push_back(combo->itemText(i).toStdString());
    return lines;
}

const StringListOps kComboItems{ComboLines,
                                [](QObject* object, const std::vector<std::string>& lines) {
                                    auto* combo = As<QComboBox>(object);
                                    // Clearing the box loses the chosen row, so it is remembered
                                    // first and put back after the new lines are in.
                                    const int current = combo->currentIndex();
                                    combo->clear();
                                    for (const std::string& line : lines)
                                        combo->addItem(ToQString(line));
                                    // With row 2 chosen and only two new lines, 2 < 2 fails and
                                    // the row is not restored. A remembered -1 passes the test and
                                    // restores the state with nothing chosen.
                                    if (current < combo->count()) combo->setCurrentIndex(current);
                                },
                                // A drop-down list shows its chosen item's new text by itself; an
                                // editable box keeps its own text unless it showed the old line.
                                [](QObject* object, std::size_t index, std::string_view text) {
                                    auto* combo = As<QComboBox>(object);
                                    const int row = static_cast<int>(index);
                                    // Must be read before setItemText, since the row no longer
                                    // holds the old line afterwards and there would be nothing to
                                    // compare the edit text with.
                                    const QString old_line = combo->itemText(row);
                                    combo->setItemText(row, ToQString(text));
                                    if (combo->isEditable() && combo->currentText() == old_line) {
                                        // The edit text may match this line while another row, or
                                        // none, is current, so the row is selected along with the
                                        // new text.
                                        combo->setCurrentIndex(row);
                                        combo->setEditText(ToQString(text));
                                    }
                                    return true;
                                }};

const StringListOps kListItems{
    [](QObject* object) {
        auto* list = As<QListWidget>(object);
        std::vector<std::string> lines;
        for (int i = 0; i < list->count(); ++i)
            lines.push_back(list->item(i)->text().toStdString());
        return lines;
    },
    [](QObject* object, const std::vector<std::string>& lines) {
        // Clearing deletes the existing QListWidgetItem objects, so pointers to them must not be
        // kept across a call.
        auto* list = As<QListWidget>(object);
        list->clear();
        for (const std::string& line : lines)
            list->addItem(ToQString(line));
    },
    [](QObject* object, std::size_t index, std::string_view text) {
        // item() answers null for a row out of range; the index check in TQtStringList::SetLine is
        // what makes the direct dereference valid.
        As<QListWidget>(object)->item(static_cast<int>(index))->setText(ToQString(text));
        return true;
    }};

template <typename Edit> const StringListOps& TextEditLines() {
    // One table per editor class, built on first use. It is static because TQtStringList keeps
    // only a reference to it.
    static const StringListOps ops{
        [](QObject* object) { return SplitLines(As<Edit>(object)->toPlainText()); },
        [](QObject* object, const std::vector<std::string>& lines) {
            // Replaces the whole document with plain text, so character formatting in a QTextEdit
            // and the undo history do not survive.
            As<Edit>(object)->setPlainText(JoinLines(lines));
        },
        [](QObject* object, std::size_t index, std::string_view text) {
            // The editor is rewritten as a whole even for one line: split the text, swap the line,
            // join it again. The index fits because SetLine counted lines with the same split.
            std::vector<std::string> lines = SplitLines(As<Edit>(object)->toPlainText());
            lines[index] = std::string(text);
            As<Edit>(object)->setPlainText(JoinLines(lines));
            return true;
        }};
    return ops;
}

// The lines are those of the label's source text, markup included, not of the text as it appears
// on screen.
const StringListOps kRichLabelText{
    [](QObject* object) { return SplitLines(As<QLabel>(object)->text()); },
    [](QObject* object, const std::vector<std::string>& lines) {
        As<QLabel>(object)->setText(JoinLines(lines));
    },
    [](QObject* object, std::size_t index, std::string_view text) {
        std::vector<std::string> lines = SplitLines(As<QLabel>(object)->text());
        lines[index] = std::string(text);
        As<QLabel>(object)->setText(JoinLines(lines));
        return true;
    }};

// Presents a control's lines as a published object. It keeps no copy of them, so a read sees the
// control's present content and a write changes it at once.
class TQtStringList : public IPublishedObject {
public:
    // The ops table is held by reference and must outlive this object; the tables passed in this
    // code have static lifetime.
    TQtStringList(QObject* object, const StringListOps& ops) : object_(object), ops_(ops) {}

    // A string list has no named properties, so the property calls answer empty or false and the
    // content goes through Lines, SetLines and SetLine.
    std::vector<std::string> PropertyNames() const override { return {}; }
    std::optional<TTypeKind> PropertyKind(std::string_view) const override { return {}; }
    TPublishedValue GetValue(std::string_view) const override { return {}; }
    bool SetValue(std::string_view, const TPublishedValue&) override { return false; }
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view) override { return {}; }

    TObjectKind ObjectKind() const override { return TObjectKind::StringList; }
    std::vector<std::string> Lines() const override {
        return object_ ? ops_.lines(object_) : std::vector<std::string>();
    }
    void SetLines(const std::vector<std::string>& lines) override {
        if (object_) ops_.set_lines(object_, lines);
    }
    bool SetLine(std::size_t index, std::string_view text) override {
        // The order of the tests matters: the object must be alive before its lines are counted,
        // and the index must fit before set_line uses it. In a list of three lines, index 3
        // answers false and changes nothing.
        return object_ && index < ops_.lines(object_).size() && ops_.set_line(object_, index, text);
    }

private:
    QPointer<QObject> object_;
    const StringListOps& ops_;
};

// Taking the table as a template argument gives a plain function for each table, which fits the
// object column of kProperties without a capturing lambda.
template <const StringListOps& Ops>
std::unique_ptr<IPublishedObject> StringListOf(QObject* object) {
    return std::make_unique<TQtStringList>(object, Ops);
}

// ---------------------------------------------------------------------------- fonts

// The font's text form keeps the fields of the font records translation files carry; the
// ones Qt has no use for read as their usual values and take any value without effect.
struct FontField {
    std::string_view name;
    TTypeKind kind;
    // Getter and setter work on a QFont value, not on the widget; TQtFontObject fetches the font
    // and puts it back.
    TPublishedValue (*get)(const QFont&);
    void (*set)(QFont&, const TPublishedValue&); // null: ignored
    // Value names for an enumeration or a set, in value or bit order; empty for other kinds.
    std::span<const std::string_view> names = {};
};

constexpr double kPointsPerInch = 72.0, kPixelsPerInch = 96.0;

double PointSize(const QFont& font) {
    // A font sized in pixels reports a point size of -1, so its size is derived: 16 pixels * 72 /
    // 96 = 12 points.
    if (font.pointSizeF() > 0) return font.pointSizeF();
    return font.pixelSize() * kPointsPerInch / kPixelsPerInch;
}

const FontField kFontFields[] = {
    {"Charset", TTypeKind::Integer, [](const QFont&) -> TPublishedValue { return std::int64_t{1}; },
     nullptr},
    {"Color", TTypeKind::Integer,
     [](const QFont&) -> TPublishedValue { return std::int64_t{-16777208}; }, nullptr},
    {"Height", TTypeKind::Integer,
     [](const QFont& font) -> TPublishedValue {
         // The height is published as a negative pixel count: 12 points * 96 / 72 = 16, so -16.
         return -std::llround(PointSize(font) * kPixelsPerInch / kPointsPerInch);
     },
     [](QFont& font, const TPublishedValue& value) {
         const std::int64_t height = Number(value);
         // Reverses the getter: -16 gives 16 * 72 / 96 = 12 points. Zero and positive heights
         // leave the size alone. Height and Size both write the point size, so whichever is
         // applied last decides.
         if (height < 0) font.setPointSizeF(-height * kPointsPerInch / kPixelsPerInch);
     }},
    {"Name", TTypeKind::UnicodeString,
     [](const QFont& font) -> TPublishedValue { return font.family().toStdString(); },
     [](QFont& font, const TPublishedValue& value) {
         // An empty name, which is also what a value that is not text reads as, keeps the present
         // family.
         if (!Text(value).empty()) font.setFamily(ToQString(Text(value)));
     }},
    {"Orientation", TTypeKind::Integer,
     [](const QFont&) -> TPublishedValue { return std::int64_t{0}; }, nullptr},
    {"Pitch", TTypeKind::Enumeration,
     [](const QFont&) -> TPublishedValue { return std::int64_t{0}; }, nullptr, kPitchNames},
    {"Size", TTypeKind::Integer,
     [](const QFont& font) -> TPublishedValue { return std::llround(PointSize(font)); },
     [](QFont& font, const TPublishedValue& value) {
         // Zero or less is skipped because QFont needs a point size above zero.
         if (Number(value) > 0) font.setPointSize(ClampedInt(Number(value)));
     }},
    {"Style", TTypeKind::Set,
     [](const QFont& font) -> TPublishedValue {
         // Bold and underlined together give 1 | 4 = 5, matching the positions in kFontStyleNames.
         return std::int64_t{(font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) |
                             (font.underline() ? 4 : 0) | (font.strikeOut() ? 8 : 0)};
     },
     [](QFont& font, const TPublishedValue& value) {
         // The mask replaces the whole style: a bit that is missing switches its attribute off, so
         // 0 clears all four.
         const std::int64_t mask = Number(value);
         font.setBold(mask & 1);
         font.setItalic(mask & 2);
         font.setUnderline(mask & 4);
         font.setStrikeOut(mask & 8);
     },
     kFontStyleNames},
    {"Quality", TTypeKind::Enumeration,
     [](const QFont&) -> TPublishedValue { return std::int64_t{0}; }, nullptr, kQualityNames},
};

// Null for an unknown name; the callers turn that into an empty answer or false.
const FontField* FindFontField(std::string_view name) {
    for (const FontField& field : kFontFields)
        if (SamePropertyName(field.name, name)) return &field;
    return nullptr;
}

// Publishes a widget's font field by field. Reads and writes go to the widget's current font, so
// fields set one after another build on each other.
class TQtFontObject : public IPublishedObject {
public:
    explicit TQtFontObject(QWidget* widget) : widget_(widget) {}

    std::vector<std::string> PropertyNames() const override {
        std::vector<std::string> names;
        for (const FontField& field : kFontFields)
            names.emplace_back(field.name);
        return names;
    }
    std::optional<TTypeKind> PropertyKind(std::string_view name) const override {
        const FontField* field = FindFontField(name);
        return field ? std::optional(field->kind) : std::nullopt;
    }
    std::span<const std::string_view> ValueNames(std::string_view name) const override {
        const FontField* field = FindFontField(name);
        return field ? field->names : std::span<const std::string_view>();
    }
    TPublishedValue GetValue(std::string_view name) const override {
        const FontField* field = FindFontField(name);
        return field && widget_ ? field->get(widget_->font()) : TPublishedValue();
    }
    bool SetValue(std::string_view name, const TPublishedValue& value) override {
        const FontField* field = FindFontField(name);
        if (!field || !widget_) return false;
        // A field without a setter is accepted and ignored. Returning here also avoids a setFont
        // call that would have nothing to change.
        if (!field->set) return true;
        // font() gives the widget's font for reading only, so the change is made on a copy and
        // handed back through setFont, which also lets the widget update itself.
        QFont font = widget_->font();
        field->set(font, value);
        widget_->setFont(font);
        return true;
    }
    std::unique_ptr<IPublishedObject> ObjectValue(std::string_view) override { return {}; }
    TObjectKind ObjectKind() const override { return TObjectKind::Font; }

private:
    QPointer<QWidget> widget_;
};

// ---------------------------------------------------------------------------- the table

struct QtProperty {
    std::string_view name;
    TTypeKind kind;
    // Must accept only objects that the accessors of the same entry can cast, since those do not
    // check the cast.
    bool (*applies)(QObject*);
    // Entries of kind Class fill in only the object function; their null get and set make GetValue
    // answer empty and SetValue false.
    TPublishedValue (*get)(QObject*) = nullptr;
    bool (*set)(QObject*, const TPublishedValue&) = nullptr;
    std::unique_ptr<IPublishedObject> (*object)(QObject*) = nullptr;
    std::span<const std::string_view> names = {};
};

template <typename W> bool Is(QObject* object) {
    return As<W>(object) != nullptr;
}

// Text properties: a getter and setter of QString on the class W.
template <typename W, QString (W::*Get)() const, void (W::*Set)(const QString&)>
QtProperty TextProperty(std::string_view name, bool (*applies)(QObject*) = Is<W>) {
    // The member functions are template arguments, so the lambdas capture nothing and convert to
    // the table's function pointers. A value that is not text writes an empty string. A test
    // passed as `applies` may narrow W but must not admit other classes.
    return {name, TTypeKind::UnicodeString, applies,
            [](QObject* o) -> TPublishedValue { return (As<W>(o)->*Get)().toStdString(); },
            [](QObject* o, const TPublishedValue& v) {
                (As<W>(o)->*Set)(ToQString(Text(v)));
                return true;
            }};
}

template <typename W, int (W::*Get)() const, void (W::*Set)(int)>
QtProperty IntProperty(std::string_view name, bool (*applies)(QObject*) = Is<W>) {
    // The number is rounded and pinned to int here; limits such as a spin box's range are then
    // applied by the control's own setter.
    return {name, TTypeKind::Integer, applies,
            [](QObject* o) -> TPublishedValue { return std::int64_t{(As<W>(o)->*Get)()}; },
            [](QObject* o, const TPublishedValue& v) {
                (As<W>(o)->*Set)(ClampedInt(Number(v)));
                return true;
            }};
}

// Labels left on automatic format count as plain, even if their text holds markup. Only an
// explicit RichText format moves a label to HTMLText, so a label never has both properties.
bool IsPlainLabel(QObject* o) {
    auto* label = As<QLabel>(o);
    return label && label->textFormat() != Qt::RichText;
}
bool IsRichLabel(QObject* o) {
    auto* label = As<QLabel>(o);
    return label && label->textFormat() == Qt::RichText;
}
// Only top-level widgets show a window title. A menu is a popup window too, but its Caption is the
// menu title.
bool IsTitledWindow(QObject* o) {
    auto* widget = As<QWidget>(o);
    return widget && widget->isWindow() && !As<QMenu>(o);
}
bool IsEditableCombo(QObject* o) {
    auto* combo = As<QComboBox>(o);
    return combo && combo->isEditable();
}
bool IsCheckable(QObject* o) {
    auto* button = As<QAbstractButton>(o);
    return button && button->isCheckable();
}
// QDateEdit and QTimeEdit derive from QDateTimeEdit and would pass the first test, so they are
// excluded and publish only Date or Time.
bool IsDateTimeEditor(QObject* o) {
    return Is<QDateTimeEdit>(o) && !Is<QDateEdit>(o) && !Is<QTimeEdit>(o);
}

// An action without a tool tip of its own shows its text as one; that is no text to
// translate (and writing it back would stop it from following the translated text).
TPublishedValue ExplicitActionToolTip(QObject* o) {
    auto* action = As<QAction>(o);
    // A scratch action with the same text shows what tip Qt derives from it: "&Open" gives "Open".
    // Comparing with that avoids repeating Qt's rules here. A tip set by hand to the very same
    // words also reads as empty.
    QAction automatic;
    automatic.setText(action->text());
    const QString tip = action->toolTip();
    return tip == automatic.toolTip() ? std::string() : tip.toStdString();
}

// Order matters: FindProperty takes the first entry whose name and class test both match. A push
// button without a parent matches the button and the window title entries for Caption, and the
// button text wins because it comes first. New entries for a narrower class belong above the wider
// one.
const QtProperty kProperties[] = {
    TextProperty<QAbstractButton, &QAbstractButton::text, &QAbstractButton::setText>("Caption"),
    TextProperty<QLabel, &QLabel::text, &QLabel::setText>("Caption", IsPlainLabel),
    TextProperty<QGroupBox, &QGroupBox::title, &QGroupBox::setTitle>("Caption"),
    TextProperty<QAction, &QAction::text, &QAction::setText>("Caption"),
    TextProperty<QMenu, &QMenu::title, &QMenu::setTitle>("Caption"),
    TextProperty<QWidget, &QWidget::windowTitle, &QWidget::setWindowTitle>("Caption",
                                                                           IsTitledWindow),
    TextProperty<QWidget, &QWidget::toolTip, &QWidget::setToolTip>("Hint"),
    {"Hint", TTypeKind::UnicodeString, Is<QAction>, ExplicitActionToolTip,
     [](QObject* o, const TPublishedValue& v) {
         // Writing an empty tip makes the action show the tip derived from its text again, so the
         // empty string from ExplicitActionToolTip can be written back without harm.
         As<QAction>(o)->setToolTip(ToQString(Text(v)));
         return true;
     }},
    {"HTMLText", TTypeKind::Class, IsRichLabel, nullptr, nullptr, StringListOf<kRichLabelText>},
    {"Items", TTypeKind::Class, Is<QComboBox>, nullptr, nullptr, StringListOf<kComboItems>},
    {"Items", TTypeKind::Class, Is<QListWidget>, nullptr, nullptr, StringListOf<kListItems>},
    {"Lines", TTypeKind::Class, Is<QPlainTextEdit>, nullptr, nullptr,
     [](QObject* o) -> std::unique_ptr<IPublishedObject> {
         return std::make_unique<TQtStringList>(o, TextEditLines<QPlainTextEdit>());
     }},
    {"Lines", TTypeKind::Class, Is<QTextEdit>, nullptr, nullptr,
     [](QObject* o) -> std::unique_ptr<IPublishedObject> {
         return std::make_unique<TQtStringList>(o, TextEditLines<QTextEdit>());
     }},
    {"Font", TTypeKind::Class, Is<QWidget>, nullptr, nullptr,
     [](QObject* o) -> std::unique_ptr<IPublishedObject> {
         return std::make_unique<TQtFontObject>(As<QWidget>(o));
     }},
    {"ParentFont", TTypeKind::Enumeration, Is<QWidget>,
     [](QObject* o) -> TPublishedValue {
         // Qt sets this attribute when the widget is given a font of its own, which also happens
         // when a field is written through TQtFontObject.
         return std::int64_t{As<QWidget>(o)->testAttribute(Qt::WA_SetFont) ? 0 : 1};
     },
     [](QObject* o, const TPublishedValue& v) {
         // A default QFont has no attributes set explicitly, so the widget goes back to the
         // inherited font. Writing false changes nothing, because the flag turns false by itself
         // once a font is set.
         if (Number(v) != 0) As<QWidget>(o)->setFont(QFont());
         return true;
     },
     nullptr, kBooleanNames},
    IntProperty<QComboBox, &QComboBox::currentIndex, &QComboBox::setCurrentIndex>("ItemIndex"),
    IntProperty<QListWidget, &QListWidget::currentRow, &QListWidget::setCurrentRow>("ItemIndex"),
    TextProperty<QLineEdit, &QLineEdit::text, &QLineEdit::setText>("Text"),
    TextProperty<QComboBox, &QComboBox::currentText, &QComboBox::setEditText>("Text",
                                                                              IsEditableCombo),
    IntProperty<QAbstractSlider, &QAbstractSlider::value, &QAbstractSlider::setValue>("Position"),
    IntProperty<QProgressBar, &QProgressBar::value, &QProgressBar::setValue>("Position"),
    IntProperty<QSpinBox, &QSpinBox::value, &QSpinBox::setValue>("Value"),
    {"Checked", TTypeKind::Enumeration, IsCheckable,
     [](QObject* o) -> TPublishedValue {
         return std::int64_t{As<QAbstractButton>(o)->isChecked() ? 1 : 0};
     },
     [](QObject* o, const TPublishedValue& v) {
         As<QAbstractButton>(o)->setChecked(Number(v) != 0);
         return true;
     },
     nullptr, kBooleanNames},
    {"Datetime", TTypeKind::Float, IsDateTimeEditor,
     [](QObject* o) -> TPublishedValue { return ToDateTime(As<QDateTimeEdit>(o)->dateTime()); },
     [](QObject* o, const TPublishedValue& v) {
         As<QDateTimeEdit>(o)->setDateTime(FromDateTime(Real(v)));
         return true;
     }},
    {"Date", TTypeKind::Float, Is<QDateEdit>,
     [](QObject* o) -> TPublishedValue {
         // Midnight leaves no fraction, so a date is published as a whole number of days.
         return ToDateTime(QDateTime(As<QDateEdit>(o)->date(), QTime(0, 0)));
     },
     [](QObject* o, const TPublishedValue& v) {
         // The time part is dropped: 2.75 sets 1 January 1900.
         As<QDateEdit>(o)->setDate(FromDateTime(Real(v)).date());
         return true;
     }},
    {"Time", TTypeKind::Float, Is<QTimeEdit>,
     [](QObject* o) -> TPublishedValue {
         // Pairing the time with day zero leaves only the fraction, so 06:00 reads as 0.25.
         return ToDateTime(QDateTime(kDayZero, As<QTimeEdit>(o)->time()));
     },
     [](QObject* o, const TPublishedValue& v) {
         // Whole days are ignored here, so 2.25 and 0.25 both set 06:00.
         As<QTimeEdit>(o)->setTime(FromDateTime(Real(v)).time());
         return true;
     }},
    {"FontName", TTypeKind::UnicodeString, Is<QFontComboBox>,
     [](QObject* o) -> TPublishedValue {
         return As<QFontComboBox>(o)->currentFont().family().toStdString();
     },
     [](QObject* o, const TPublishedValue& v) {
         As<QFontComboBox>(o)->setCurrentFont(QFont(ToQString(Text(v))));
         return true;
     }},
};

// Null when the object is gone or no entry fits, which sends the callers on to own objects and
// dynamic properties.
const QtProperty* FindProperty(QObject* object, std::string_view name) {
    if (!object) return nullptr;
    for (const QtProperty& property : kProperties)
        if (SamePropertyName(property.name, name) && property.applies(object)) return &property;
    return nullptr;
}

// Dynamic properties of the types that have a published kind.
std::optional<TTypeKind> DynamicKind(const QVariant& value) {
    // Judged by the type of the value stored now. Other types give nothing, and such properties
    // stay unpublished.
    switch (value.typeId()) {
    case QMetaType::Int:
        return TTypeKind::Integer;
    case QMetaType::LongLong:
        return TTypeKind::Int64;
    case QMetaType::Bool:
        return TTypeKind::Enumeration;
    case QMetaType::Double:
        return TTypeKind::Float;
    case QMetaType::QString:
        return TTypeKind::UnicodeString;
    default:
        return std::nullopt;
    }
}

// The dynamic property's own name (any case given), or an empty one.
QByteArray DynamicName(QObject* object, std::string_view name) {
    if (!object) return {};
    // Only properties with a published kind are answered, so callers may dereference DynamicKind
    // for a name found here without testing it.
    for (const QByteArray& own : object->dynamicPropertyNames())
        if (SamePropertyName(own.toStdString(), name) && DynamicKind(object->property(own)))
            return own;
    return {};
}

IQtComponentObjects* OwnObjects(QObject* object) {
    // The interface is not derived from QObject, so qobject_cast cannot be used without declaring
    // it to Qt; dynamic_cast crosses over from the object's real class and passes null through.
    return dynamic_cast<IQtComponentObjects*>(object);
}

bool HasOwnObject(QObject* object, std::string_view name) {
    IQtComponentObjects* own = OwnObjects(object);
    if (!own) return false;
    for (const std::string& candidate : own->ObjectPropertyNames())
        if (SamePropertyName(candidate, name)) return true;
    return false;
}

} // namespace

// Owns neither pointer. The object may go at any time, but `sources` is a raw pointer and must
// outlive this component and those made from it by Owner and Components.
TQtPublishedComponent::TQtPublishedComponent(QObject* object, TQtLocaliserComponents* sources)
    : object_(object), sources_(sources) {}

std::vector<std::string> TQtPublishedComponent::PropertyNames() const {
    std::vector<std::string> names;
    // Asking FindProperty lists an entry only if a lookup by name would reach it. A push button
    // without a parent thus gets one Caption, although two entries match.
    for (const QtProperty& property : kProperties)
        if (FindProperty(object_, property.name) == &property) names.emplace_back(property.name);
    if (object_)
        for (const QByteArray& own : object_->dynamicPropertyNames())
            if (DynamicKind(object_->property(own))) names.push_back(own.toStdString());
    if (IQtComponentObjects* own = OwnObjects(object_)) {
        const std::vector<std::string> objects = own->ObjectPropertyNames();
        names.insert(names.end(), objects.begin(), objects.end());
    }
    return names;
}

std::optional<TTypeKind> TQtPublishedComponent::PropertyKind(std::string_view name) const {
    if (const QtProperty* property = FindProperty(object_, name)) return property->kind;
    // Own object properties are asked before dynamic ones, so on a shared name the kind is Class.
    if (HasOwnObject(object_, name)) return TTypeKind::Class;
    const QByteArray own = DynamicName(object_, name);
    if (own.isEmpty()) return std::nullopt;
    return DynamicKind(object_->property(own));
}

std::span<const std::string_view> TQtPublishedComponent::ValueNames(std::string_view name) const {
    if (const QtProperty* property = FindProperty(object_, name)) return property->names;
    // Outside the table only a bool dynamic property has this kind, so the boolean names are the
    // right ones.
    if (PropertyKind(name) == TTypeKind::Enumeration) return kBooleanNames;
    return {};
}

TPublishedValue TQtPublishedComponent::GetValue(std::string_view name) const {
    if (const QtProperty* property = FindProperty(object_, name))
        return property->get ? property->get(object_) : TPublishedValue();
    const QByteArray own = DynamicName(object_, name);
    if (own.isEmpty()) return {};
    const QVariant value = object_->property(own);
    // DynamicName guarantees a kind here. The default branch serves both int and qlonglong, which
    // are published as 64-bit numbers.
    switch (*DynamicKind(value)) {
    case TTypeKind::Float:
        return static_cast<long double>(value.toDouble());
    case TTypeKind::UnicodeString:
        return value.toString().toStdString();
    case TTypeKind::Enumeration:
        return std::int64_t{value.toBool() ? 1 : 0};
    default:
        return std::int64_t{value.toLongLong()};
    }
}

bool TQtPublishedComponent::SetValue(std::string_view name, const TPublishedValue& value) {
    if (const QtProperty* property = FindProperty(object_, name))
        return property->set && property->set(object_, value);
    const QByteArray own = DynamicName(object_, name);
    if (own.isEmpty()) return false;
    // The value is converted to the type the property already has. Storing another type would
    // change the property's kind for later reads.
    switch (*DynamicKind(object_->property(own))) {
    case TTypeKind::Float:
        // setProperty answers false for dynamic properties even when it stores the value, so its
        // result is dropped by the comma and true is returned.
        return object_->setProperty(own, static_cast<double>(Real(value))), true;
    case TTypeKind::UnicodeString:
        return object_->setProperty(own, ToQString(Text(value))), true;
    case TTypeKind::Enumeration:
        return object_->setProperty(own, Number(value) != 0), true;
    case TTypeKind::Int64:
        // The explicit type keeps the property a qlonglong, so large numbers fit and its kind
        // stays Int64.
        return object_->setProperty(own, QVariant::fromValue<qlonglong>(Number(value))), true;
    default:
        return object_->setProperty(own, ClampedInt(Number(value))), true;
    }
}

std::unique_ptr<IPublishedObject> TQtPublishedComponent::ObjectValue(std::string_view name) {
    const QtProperty* property = FindProperty(object_, name);
    // A table match ends the search even when it has no object function, so a simple property such
    // as Caption gives null. The caller owns the wrapper returned.
    if (property) return property->object ? property->object(object_) : nullptr;
    if (HasOwnObject(object_, name)) return OwnObjects(object_)->ObjectProperty(name);
    return nullptr;
}

std::string TQtPublishedComponent::Name() const {
    return object_ ? object_->objectName().toStdString() : std::string();
}

std::unique_ptr<IPublishedComponent> TQtPublishedComponent::Owner() const {
    // A window without a parent ends the chain of owners. Every call makes a new wrapper, so two
    // wrappers of the same object cannot be compared by address.
    if (!object_ || !object_->parent()) return nullptr;
    return std::make_unique<TQtPublishedComponent>(object_->parent(), sources_);
}

std::vector<std::unique_ptr<IPublishedComponent>> TQtPublishedComponent::Components() const {
    std::vector<std::unique_ptr<IPublishedComponent>> components;
    if (!object_) return components;
    // Only direct children are listed; a walk through the whole tree calls this again on the
    // components it gets. `sources_` is passed on so that those can be bound too.
    for (QObject* child : object_->children()) {
        // Helpers such as layouts and timers are skipped, along with anything that sits below them
        // in the object tree.
        if (!Is<QWidget>(child) && !Is<QAction>(child) && !OwnObjects(child)) continue;
        if (child->objectName().startsWith(QLatin1String("qt_"))) continue;
        components.push_back(std::make_unique<TQtPublishedComponent>(child, sources_));
    }
    return components;
}

bool TQtPublishedComponent::IsListBox() const {
    return Is<QListWidget>(object_);
}

ILocalisedComponent* TQtPublishedComponent::Source() {
    // The target belongs to `sources_`, not to the caller. It is null for form binding, where no
    // sources were given, and after the object is destroyed.
    return sources_ && object_ ? &sources_->SourceFor(*object_) : nullptr;
}

} // namespace pelvor
