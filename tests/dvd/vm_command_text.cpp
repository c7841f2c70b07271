#include "vm_command_text.h"

#include <cctype>
#include <optional>
#include <set>

#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor::testing {

namespace {

// dvdunauthor's comparison words, by the 3-bit code.
const char* const kUnauthorCompare[8] = {"", "&", "==", "!=", "ge", "gt", "le", "lt"};
// Its names of the system registers, by number; others are "sN".
const char* const kUnauthorSystemRegisters[9] = {nullptr, "audio", "subtitle", "angle", nullptr,
                                                 nullptr, nullptr, nullptr,    "button"};
// The link sub-instructions the menu chains use (resume, to the chain's tail), by code.
constexpr unsigned kLinkTailPgc = 0x0D, kLinkResume = 0x10;
// Its menu names, by the menu number of the CallSS and JumpSS forms.
const char* const kUnauthorMenus[8] = {nullptr,    nullptr, "title", "root",
                                       "subtitle", "audio", "angle", "ptt"};

unsigned Word(const TVmCommand& c, int at) {
    return LoadBE16(c.data() + at);
}

// "menu entry NAME" of a menu number, empty when it names none.
std::string MenuEntry(unsigned menu) {
    const char* name = menu < 8 ? kUnauthorMenus[menu] : nullptr;
    return name ? std::string("menuentry") + name : std::string();
}

// The JumpSS (6) and CallSS (8) forms to a VMG menu, a title-set menu or a VMG chain.
std::string SystemSpaceText(const TVmCommand& c) {
    const bool call = (c[1] & 0x0F) == 8;
    const std::string resume = call ? Format("resume%u", c[4]) : "";
    const std::string verb = call ? "call" : "jump";
    switch (c[5] >> 6) {
    case 1:
        if (const std::string entry = MenuEntry(c[5] & 0x0F); !entry.empty())
            return verb + "vmgm" + entry + resume + ";";
        break;
    case 2:
        if (const std::string entry = MenuEntry(c[5] & 0x0F); !entry.empty())
            return call ? "call" + entry + resume + ";"
                        : Format("jumptitleset%u", c[4]) + entry + ";";
        break;
    case 3:
        return verb + Format("vmgmmenu%u", Word(c, 2)) + resume + ";";
    default:
        break;
    }
    return {};
}

std::string JumpText(const TVmCommand& c) {
    switch (c[1] & 0x0F) {
    case 1:
        return "exit;";
    case 2:
    case 3:
        return Format("jumptitle%u;", c[5]);
    case 5:
        return Format("jumptitle%uchapter%u;", c[5], Word(c, 2));
    case 6:
    case 8:
        return SystemSpaceText(c);
    default:
        return {};
    }
}

// A register operand: general register N (low 4 bits) or, with bit 7, a system register.
std::string RegisterText(std::uint8_t operand) {
    if (!(operand & 0x80)) return Format("g%u", operand & 0x0F);
    const unsigned number = operand & 0x1F;
    const char* name = number < 9 ? kUnauthorSystemRegisters[number] : nullptr;
    return name ? std::string(name) : Format("s%u", number);
}

// The link of a command (low 4 bits of byte 1, operand in bytes 6-7): "" without one, none
// for a link not known here.
std::optional<std::string> LinkText(const TVmCommand& c) {
    switch (c[1] & 0x0F) {
    case 0:
        return "";
    case 1: {
        const unsigned button = c[6] >> 2;
        const std::string highlight = button ? Format("button=%uk;", button) : "";
        const unsigned link = c[7] & 0x1F;
        if (link == kLinkResume) return highlight + "resume;";
        if (link == kLinkTailPgc) return highlight + "jumppgctail;";
        return std::nullopt;
    }
    case 4:
        return Format("jumppgc%u;", Word(c, 6));
    default:
        return std::nullopt;
    }
}

// A set action followed by its link, empty when either is not known.
std::string WithLink(const std::string& set, const TVmCommand& c) {
    const std::optional<std::string> link = LinkText(c);
    return set.empty() || !link ? std::string() : set + *link;
}

// SetHL_BTNN: the highlighted button from a value (in units of 1024, as dvdunauthor writes
// it) or a register.
std::string HighlightText(const TVmCommand& c) {
    if (!(c[0] & 0x10)) return "button=" + RegisterText(c[5]) + ";";
    const unsigned value = Word(c, 4);
    return value % 1024 == 0 ? Format("button=%uk;", value / 1024) : Format("button=%u;", value);
}

std::string StreamText(const TVmCommand& c) {
    if (c[2] != 0 || !(c[0] & 0x10)) return {};
    std::string text;
    const char* const names[] = {"audio", "subtitle", "angle"};
    for (int i = 0; i < 3; ++i)
        if (c[3 + i] & 0x80) text += Format("%s=0x%x;", names[i], c[3 + i] & 0x7F);
    return text;
}

// The action of a command and, for the forms that compare a register with a value, that
// comparison ("" when unconditional); an empty action for a form not known here.
struct Reading {
    std::string action;
    std::string condition;
};

// The comparison of a command, "" when it has none: a register with a value (bytes 3 and
// 4-5) in the goto and link forms, two registers (bytes 6 and 7) in the set-system forms.
// Empty with `known` false for another form.
std::string ConditionText(const TVmCommand& c, bool& known) {
    const unsigned compare = (c[1] >> 4) & 7;
    known = true;
    if (compare == 0) return {};
    const unsigned type = c[0] >> 5;
    if (type == 2) return RegisterText(c[6]) + kUnauthorCompare[compare] + RegisterText(c[7]);
    if (type < 2 && (c[1] & 0x80))
        return Format("g%u%s%u", c[3] & 0x0F, kUnauthorCompare[compare], Word(c, 4));
    known = false;
    return {};
}

std::string ActionText(const TVmCommand& c) {
    switch (c[0]) {
    case 0x00:
        return (c[1] & 0x0F) == 1 ? Format("gotol%u;", c[7]) : std::string();
    case 0x20: // a link alone
        return (c[1] & 0x0F) != 0 ? LinkText(c).value_or("") : "";
    case 0x30:
        return JumpText(c);
    case 0x51:
        return WithLink(StreamText(c), c);
    case 0x46:
    case 0x56:
        return WithLink(HighlightText(c), c);
    case 0x61: // a general register set from a register
        return WithLink(Format("g%u=", c[3] & 0x0F) + RegisterText(c[5]) + ";", c);
    case 0x71: // ... from a value
        return WithLink(Format("g%u=%u;", c[3] & 0x0F, Word(c, 4)), c);
    default:
        return {};
    }
}

Reading Read(const TVmCommand& c) {
    bool known = false;
    const std::string condition = ConditionText(c, known);
    if (!known || (c[0] == 0x30 && !condition.empty())) return {};
    return {ActionText(c), condition};
}

bool IsNop(const TVmCommand& c) {
    return c == TVmCommand{};
}

std::string UnknownText(const TVmCommand& c) {
    std::string text = "?";
    for (const std::uint8_t byte : c)
        text += Format("%.2x", byte);
    return text + ";";
}

} // namespace

std::string DvdunauthorText(std::span<const TVmCommand> commands) {
    std::set<unsigned> labels;
    for (const TVmCommand& c : commands)
        if (c[0] == 0x00 && (c[1] & 0x0F) == 1) labels.insert(c[7]);
    std::string text;
    for (std::size_t i = 0; i < commands.size(); ++i) {
        if (labels.count(unsigned(i + 1))) text += Format("l%u:", unsigned(i + 1));
        const TVmCommand& c = commands[i];
        if (IsNop(c)) continue;
        const Reading reading = Read(c);
        if (reading.action.empty())
            text += UnknownText(c);
        else if (reading.condition.empty())
            text += reading.action;
        else
            text += "if(" + reading.condition + "){" + reading.action + "}";
    }
    return text;
}

std::string CompactCommandText(std::string_view text) {
    std::string compact;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text.substr(i, 4) == "<!--") {
            const std::size_t end = text.find("-->", i);
            if (end == std::string_view::npos) break;
            i = end + 2;
        } else if (!std::isspace(static_cast<unsigned char>(text[i]))) {
            compact += text[i];
        }
    }
    return compact;
}

} // namespace pelvor::testing
