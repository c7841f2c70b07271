/*
 * Turns an object's declared properties into text and reads such text back into an object.
 * PersistentToText walks the property table and calls itself for nested objects and collection
 * items. On the way back, ReadToken cuts the text into names and values, and
 * PersistentReader::Read acts on the delimiter where each token stopped, calling itself for nested
 * groups. The reading calls move one shared position, so an outer object goes on where the inner
 * one ended.
 */
#include "foundation/persistent_text.h"

#include "foundation/log.h"
#include "foundation/property_value_text.h"

namespace pelvor {
namespace {

constexpr std::string_view kSyntaxError = "Syntax error";

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// "+" belongs to a number's exponent (1e+20), which the writer produces.
bool IsTokenChar(char c) {
    return c == '#' || c == '-' || c == '+' || c == '.' || c == '@' || c == '_' ||
           (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

// An unquoted token runs up to its delimiter, so "Size = 8" first yields "Size " with the blank,
// which is cut here. Blanks inside the token stay.
std::string TrimmedToken(std::string_view text, std::size_t start, std::size_t stop) {
    while (stop > start && IsBlank(text[stop - 1]))
        --stop;
    return std::string(text.substr(start, stop - start));
}

std::string Quoted(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'') out += '\'';
        out += c;
    }
    return out + "'";
}

std::string ScalarText(const PropertyInfo& prop, const PropValue& value) {
    const std::string text = PlainValueText(prop, value);
    // A set is quoted even when its text is empty, so Assign still hands it to the property; an
    // empty text yields nothing and is left out by PersistentToText.
    if (prop.kind == PropKind::Set) return Quoted(text);
    if (prop.kind == PropKind::Text) return text.empty() ? std::string() : Quoted(text);
    return text;
}

void AppendSeparator(std::string& text) {
    if (text.size() > 1) text += ", ";
}

void AppendItems(const TPersistentCollection& items, bool with_names, std::string& text) {
    AppendSeparator(text);
    if (with_names) text += items.ItemClassName() + "#" + std::to_string(items.Count());
    text += "[ ";
    for (std::size_t i = 0; i < items.Count(); ++i) {
        if (i > 0) text += ", ";
        text += PersistentToText(items.ItemAt(i), with_names);
    }
    text += " ]";
}

// Leaves `pos` on the delimiter, unconsumed, because Read chooses its next step by that character.
// After a quoted value `pos` is on the first non-blank behind the closing quote, or at `end`.
bool ReadToken(std::string_view text, std::size_t& pos, std::size_t end, std::string& name,
               std::string& value, bool& quoted) {
    name.clear();
    value.clear();
    quoted = false;
    SkipBlanks(text, pos, end);
    std::size_t token_start = std::string_view::npos;
    const auto token = [&] { return TrimmedToken(text, token_start, pos); };
    while (pos < end) {
        const char c = text[pos];
        if (c == '"' || c == '\'') {
            // A doubled quote inside stands for the quote itself.
            for (++pos; pos < end; ++pos) {
                if (text[pos] == c) {
                    if (pos + 1 < end && text[pos + 1] == c)
                        ++pos;
                    else
                        break;
                }
                value += text[pos];
            }
            if (pos < end) ++pos;
            SkipBlanks(text, pos, end);
            quoted = true;
            return true;
        }
        if (c == '=' || c == ':') {
            if (!name.empty()) {
                name = kSyntaxError;
                value = "Expected value after = or :";
                return false;
            }
            if (token_start != std::string_view::npos) name = token();
            // The value needs a start of its own: in "Size=8" the name ends here and the 8 sets a
            // new start.
            token_start = std::string_view::npos;
            ++pos;
        } else if (c == ' ') {
            ++pos;
        } else if (IsTokenChar(c)) {
            if (token_start == std::string_view::npos) token_start = pos;
            ++pos;
        } else if (c == '(' || c == '[') {
            // Before an opening bracket the token is a name, as Sub in "Sub(A=1)"; before a
            // closing one or a comma it is a value.
            if (token_start != std::string_view::npos) name = token();
            return true;
        } else if (c == ')' || c == ',' || c == ';' || c == ']') {
            if (token_start != std::string_view::npos) value = token();
            return true;
        } else {
            name = kSyntaxError;
            value = std::string("Invalid character \"") + c + "\"";
            return false;
        }
    }
    return false;
}

class PersistentReader {
public:
    PersistentReader(std::string_view text, std::size_t& pos, std::size_t end)
        : text_(text), pos_(pos), end_(end) {}

    // Reads one object up to its ')'. Names missing from the table are passed over. A value is
    // stored only once a delimiter follows it, so a text that breaks off after "A=5" leaves A
    // unchanged and still counts as read.
    bool Read(TPersistent& object) {
        auto* items = dynamic_cast<TPersistentCollection*>(&object);
        const PropertyTable& table = object.PublishedProperties();
        if (table.Empty() && !items) return false;
        TPersistentCollection* filling = nullptr;
        std::string name, value;
        bool quoted = false;
        while (ReadToken(text_, pos_, end_, name, value, quoted)) {
            if (pos_ >= end_) return true;
            const PropertyInfo* prop = name.empty() ? nullptr : table.Find(name);
            switch (text_[pos_]) {
            case '(':
                ++pos_;
                if (filling && name.empty() && value.empty()) {
                    if (!ReadItem(*filling)) return false;
                    // The inner Read has consumed the item's own ')'. The ',' or ']' behind it is
                    // taken here, and because the ']' case then does not see this bracket, filling
                    // has to end here as well.
                    if (pos_ < end_ && text_[pos_] == ']') filling = nullptr;
                    if (pos_ < end_ && (text_[pos_] == ',' || text_[pos_] == ']')) ++pos_;
                } else if (!ReadGroup(object, prop, name)) {
                    return false;
                }
                break;
            case ')':
                ++pos_;
                return !prop || Assign(object, *prop, value, quoted);
            case ',':
                ++pos_;
                if (prop && !Assign(object, *prop, value, quoted)) return false;
                break;
            case '[':
                if (!items) {
                    AddLog(LK_WARNING, "persistent config parsing error: collection expected here");
                    return false;
                }
                filling = items;
                // The old items go before the first new one is read; a later error does not bring
                // them back.
                filling->ClearItems();
                ++pos_;
                break;
            case ']':
                filling = nullptr;
                ++pos_;
                break;
            default:
                AddLog(LK_WARNING, "persistent config parsing error: unknown token");
                return false;
            }
        }
        // The end of the text keeps what was read; a syntax error is a failure.
        if (name != kSyntaxError) return true;
        AddLogFmt(LK_WARNING, "persistent config parsing error: %s", value);
        return false;
    }

private:
    bool ReadItem(TPersistentCollection& items) {
        if (!Read(items.AddItem())) return false;
        SkipBlanks(text_, pos_, end_);
        return true;
    }

    // A group opened by "name(". The object's own group, and a group whose name is no object
    // property, are read at the same level; an object property reads into its value.
    bool ReadGroup(TPersistent& object, const PropertyInfo* prop, const std::string& name) {
        // The outermost '(' comes with an empty name, which find locates at 0 in any class name,
        // so its content is read at this level.
        if (object.ClassName().find(name) != std::string::npos) return true;
        if (!prop || !prop->IsObject()) return true;
        if (TPersistent* nested = prop->ObjectOf(object)) return Read(*nested);
        // Back onto the '(' so that the skip counts it; otherwise the skip would stop inside the
        // group and the group's values would be read into the outer object.
        --pos_;
        SkipPersistentValue(text_, pos_, end_);
        return true;
    }

    static bool Assign(TPersistent& object, const PropertyInfo& prop, const std::string& value,
                       bool quoted) {
        // A quoted '' arrives empty but is assigned; "Name=," is empty and unquoted and leaves the
        // property as it was.
        if (prop.IsObject() || (value.empty() && !quoted)) return true;
        if (SetPropertyFromText(object, prop, value)) return true;
        AddLogFmt(LK_WARNING, "persistent config parsing error: %s is no value of %s", value,
                  prop.name);
        return false;
    }

    std::string_view text_;
    std::size_t& pos_;
    std::size_t end_;
};

} // namespace

// Without `with_names` scalar values stand bare, and since the reader finds properties by name,
// reading "(8, 'abc')" back changes none of them.
std::string PersistentToText(const TPersistent& object, bool with_names) {
    std::string text = "(";
    for (const PropertyInfo& prop : object.PublishedProperties().All()) {
        AppendSeparator(text);
        if (prop.IsObject()) {
            if (const TPersistent* nested = prop.ObjectOf(object))
                text += prop.name + PersistentToText(*nested, with_names);
            continue;
        }
        const std::string value = ScalarText(prop, prop.Get(object));
        // The separator is already written, so a skipped value can leave "(A=1, , B=2)"; the
        // reader meets an empty token there and passes over it.
        if (value.empty()) continue;
        if (with_names) text += prop.name + "=";
        text += value;
    }
    if (auto* items = dynamic_cast<const TPersistentCollection*>(&object))
        AppendItems(*items, with_names, text);
    return text + ")";
}

bool TextToPersistent(TPersistent& object, std::string_view text, std::size_t& pos,
                      std::size_t end) {
    // An `end` beyond the text, such as npos, means up to its last character.
    end = std::min(end, text.size());
    return PersistentReader(text, pos, end).Read(object);
}

bool TextToPersistent(TPersistent& object, std::string_view text) {
    std::size_t pos = 0;
    return TextToPersistent(object, text, pos, text.size());
}

bool NextPersistentToken(std::string_view text, std::size_t& pos, std::size_t end,
                         std::string& name, std::string& value) {
    bool quoted = false;
    return ReadToken(text, pos, std::min(end, text.size()), name, value, quoted);
}

void SkipBlanks(std::string_view text, std::size_t& pos, std::size_t end) {
    end = std::min(end, text.size());
    while (pos < end && IsBlank(text[pos]))
        ++pos;
}

// Stops at the first non-blank outside quotes and groups: in "(A=(1)), B" the depth goes 1, 2, 1,
// 0 and `pos` ends on the comma.
void SkipPersistentValue(std::string_view text, std::size_t& pos, std::size_t end) {
    end = std::min(end, text.size());
    int depth = 0;
    char quote = 0;
    for (; pos < end; ++pos) {
        const char c = text[pos];
        if (quote) {
            // A doubled quote closes the quotation and reopens it at once, so in 'a''(' the
            // parenthesis is not counted.
            if (c == quote) quote = 0;
        } else if (c == '"' || c == '\'') {
            quote = c;
        } else if (c == '(') {
            ++depth;
        } else if (c == ')') {
            --depth;
        } else if (!IsBlank(c) && depth <= 0) {
            return;
        }
    }
}

} // namespace pelvor
