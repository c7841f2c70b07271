/*
 * Matches optical drives to letters D to Z kept in the machine hive, and looks up the identity
 * behind a letter. AssignDriveLetters reads the stored letters into a map, lets Assign fill in the
 * nodes that have none, and writes the hive only when that changed something. The map from letter
 * to identity is the working state: StoredLetters builds it, Assign edits it, and LettersOf turns
 * it back into one letter per node, in node order.
 */
#include "platform/drive_letters.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <optional>

#include "platform/registry_hive.h"

namespace pelvor::platform {
namespace {

constexpr char kFirstLetter = 'D';
constexpr char kLastLetter = 'Z';

std::string ValueName(char letter) {
    return std::string("\\DosDevices\\") + letter + ":";
}

// Identities are sysfs paths and configured names; they are kept as UTF-16LE as the
// mounted-device values are, one unit per byte of their UTF-8 text above ASCII too, so
// that reading back gives the same bytes.
std::vector<std::uint8_t> ToUtf16Bytes(const std::string& text) {
    std::vector<std::uint8_t> bytes;
    for (const char c : text) {
        bytes.push_back(static_cast<std::uint8_t>(c));
        bytes.push_back(0);
    }
    return bytes;
}

std::string FromUtf16Bytes(const std::vector<std::uint8_t>& bytes) {
    std::string text;
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        // A zero unit ends the text, so a stored terminator does not become part of the identity
        // and spoil the comparison in LetterOf. The loop bound ignores an odd last byte.
        if (bytes[i] == 0 && bytes[i + 1] == 0) break;
        text += static_cast<char>(bytes[i]);
    }
    return text;
}

// Letter -> identity, as stored.
std::map<char, std::string> StoredLetters(const HiveData& hive) {
    std::map<char, std::string> letters;
    for (char letter = kFirstLetter; letter <= kLastLetter; ++letter) {
        const RegValueData* value = hive.FindValue(kMountedDevicesKey, ValueName(letter));
        // A value of another type counts as no letter, so Assign may hand that letter out and the
        // value is then overwritten.
        if (const auto* bytes = value ? std::get_if<std::vector<std::uint8_t>>(value) : nullptr)
            letters[letter] = FromUtf16Bytes(*bytes);
    }
    return letters;
}

std::optional<char> LetterOf(const std::map<char, std::string>& letters,
                             const std::string& identity) {
    // The map is ordered, so an identity stored twice answers with its lowest letter.
    for (const auto& [letter, stored] : letters)
        if (stored == identity) return letter;
    return std::nullopt;
}

// Gives every node a letter in `letters`; answers whether anything changed.
bool Assign(const std::vector<OpticalDriveNode>& nodes, std::map<char, std::string>& letters) {
    bool changed = false;
    auto present = [&](const std::string& identity) {
        return std::any_of(nodes.begin(), nodes.end(),
                           [&](const OpticalDriveNode& node) { return node.identity == identity; });
    };
    for (const OpticalDriveNode& node : nodes) {
        if (LetterOf(letters, node.identity)) continue;
        std::optional<char> chosen;
        for (char letter = kFirstLetter; letter <= kLastLetter && !chosen; ++letter)
            if (!letters.contains(letter)) chosen = letter;
        // Letters are still sought here only when D to Z are all in the map, so letters[letter]
        // finds an entry and adds none. Overwriting the entry below is what takes the letter from
        // the absent drive.
        for (char letter = kFirstLetter; letter <= kLastLetter && !chosen; ++letter)
            if (!present(letters[letter])) chosen = letter;
        // When drives that are present hold all 23 letters, a further one goes without, and
        // LettersOf answers '\0' for it.
        if (!chosen) continue;
        letters[*chosen] = node.identity;
        changed = true;
    }
    return changed;
}

std::vector<char> LettersOf(const std::vector<OpticalDriveNode>& nodes,
                            const std::map<char, std::string>& letters) {
    std::vector<char> result;
    for (const OpticalDriveNode& node : nodes)
        result.push_back(LetterOf(letters, node.identity).value_or('\0'));
    return result;
}

} // namespace

std::vector<char> AssignDriveLetters(const std::vector<OpticalDriveNode>& nodes) {
    const HiveFile hive(HivePath(RegistryHive::LocalMachine));
    std::map<char, std::string> letters = StoredLetters(hive.Load());
    if (!Assign(nodes, letters)) return LettersOf(nodes, letters);

    // Assign again on the file as it is under the lock: another process may have handed
    // out letters meanwhile.
    hive.Update([&](HiveData& data) {
        // Replaces the letters worked out above on a copy that may be stale, so that LettersOf
        // below reports what was put into the hive.
        letters = StoredLetters(data);
        Assign(nodes, letters);
        for (const auto& [letter, identity] : letters)
            data.SetValue(kMountedDevicesKey, ValueName(letter), ToUtf16Bytes(identity));
    });
    return LettersOf(nodes, letters);
}

std::string MountedDeviceName(char letter) {
    // toupper is undefined for negative values other than EOF, hence the cast to unsigned char.
    letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter)));
    if (letter < kFirstLetter || letter > kLastLetter) return {};
    // Indexing the temporary map adds an empty text for a letter that is not stored, which gives
    // the empty answer.
    return StoredLetters(HiveFile(HivePath(RegistryHive::LocalMachine)).Load())[letter];
}

} // namespace pelvor::platform
