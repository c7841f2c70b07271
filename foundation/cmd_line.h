// The program's command-line arguments as a list of switches and values searchable by name:
// "ptype=DATA", "-ptype=DATA" and "-ptype DATA" all give the items "ptype" and "DATA".
//
// Only "-" and "=" start a switch here: "/" starts every absolute path, and an argument that
// starts with it is a path, never split at an "=".
#pragma once

#include <bitset>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

class TCmdLine {
public:
    using CharSet = std::bitset<256>;

    // The arguments of the running process.
    TCmdLine();
    // Explicit arguments, without the program name.
    explicit TCmdLine(std::vector<std::string> arguments);

    static CharSet DefaultSwitchChars();
    const CharSet& SwitchChars() const { return FSwitchChars; }
    // Stores the set and parses the arguments again.
    void SetSwitchChars(const CharSet& chars);

    const std::vector<std::string>& Items() const { return items_; }
    // Comparisons ignore ASCII case.
    bool FindSwitch(std::string_view name) const { return FindSwitchIndex(name) >= 0; }
    int FindSwitchIndex(std::string_view name) const;
    // The item after the switch; empty when the switch is missing or the last item.
    std::string GetSwitchParam(std::string_view name) const;

private:
    void Parse();

    std::vector<std::string> arguments_;
    std::vector<std::string> items_;
    CharSet FSwitchChars;
};

// The arguments of the running process after the program name.
std::vector<std::string> ProcessArguments();

} // namespace pelvor
