#include "vm_command_text.h"

#include <cctype>
#include <set>

#include "foundation/byte_order.h"
#include "foundation/format.h"

namespace pelvor::testing {

namespace {

// dvdunauthor's comparison words, by the 3-bit code, for the comparisons the builder uses.
const char* const kUnauthorCompare[8] = {"", nullptr, "==", "!=", nullptr, "gt", nullptr, nullptr};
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

std::string StreamText(const TVmCommand& c) {
    if (c[1] != 0 || c[2] != 0) return {};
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

Reading Read(const TVmCommand& c) {
    const unsigned compare = (c[1] >> 4) & 7;
    const bool immediate = c[1] & 0x80;
    const std::string condition =
        compare == 0 || !kUnauthorCompare[compare] || !immediate
            ? std::string()
            : Format("g%u%s%u", c[3] & 0x0F, kUnauthorCompare[compare], Word(c, 4));
    if (compare != 0 && condition.empty()) return {};
    switch (c[0]) {
    case 0x00:
        if ((c[1] & 0x0F) == 1) return {Format("gotol%u;", c[7]), condition};
        break;
    case 0x20:
        if ((c[1] & 0x0F) == 4) return {Format("jumppgc%u;", Word(c, 6)), condition};
        break;
    case 0x30:
        if (compare == 0) return {JumpText(c), ""};
        break;
    case 0x51:
        return {StreamText(c), ""};
    case 0x71:
        if (c[1] == 0) return {Format("g%u=%u;", c[3] & 0x0F, Word(c, 4)), ""};
        break;
    default:
        break;
    }
    return {};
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
