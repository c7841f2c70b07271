/*
 * Keeps a hive as a tree of keys in memory and turns it into text lines and back. HiveData finds
 * keys by splitting a path and folding each piece, while the first spelling of a name is stored
 * beside it for output. Serialize writes one section per key, headed by its full path and followed
 * by its values, and Parse rebuilds the tree line by line. HiveFile joins this to the disk: Load
 * reads and parses, and Update takes the lock, loads, changes, serializes and replaces the file.
 * Whatever AppendQuoted and AppendValue write must stay readable for TakeQuoted and ParseValue.
 */
#include "platform/registry_hive.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/file.h>
#include <unistd.h>

#include "platform/atomic_file.h"
#include "platform/user_folders.h"

namespace pelvor::platform {
namespace {

// Gives the map key for a name, so "MyApp" and "MYAPP" meet at "myapp". Bytes outside A to Z,
// including those of UTF-8 letters, stay unchanged.
std::string Fold(std::string_view name) {
    std::string folded(name);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
    return folded;
}

// "\App\\Ui\" gives App and Ui; a path of separators alone gives no pieces, which stands for the
// root. The pieces are views into the path and must not outlive its text.
std::vector<std::string_view> SplitPath(std::string_view path) {
    std::vector<std::string_view> pieces;
    while (!path.empty()) {
        std::size_t cut = path.find('\\');
        std::string_view piece = path.substr(0, cut);
        if (!piece.empty()) pieces.push_back(piece);
        if (cut == std::string_view::npos) break;
        path.remove_prefix(cut + 1);
    }
    return pieces;
}

// Texts are written as double-quoted strings with C-style escapes, so any byte survives.
void AppendQuoted(std::string& out, std::string_view text) {
    out += '"';
    // Read as unsigned, since with a signed char the bytes from 0x80 up would be negative and fall
    // under the control character test below.
    for (unsigned char c : text) {
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case '"':
            out += "\\\"";
            break;
        // Line breaks must be escaped because Parse cuts the file at each newline before it looks
        // at quotes.
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20 || c == 0x7F) {
                // Room for the backslash, the x, two digits and the closing zero.
                char hex[5];
                std::snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    out += '"';
}

// Returns -1 for anything but a hex digit, which callers must test before using the result.
int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Reads a quoted string at the front of `in` and removes it; nothing when malformed.
std::optional<std::string> TakeQuoted(std::string_view& in) {
    if (in.empty() || in.front() != '"') return std::nullopt;
    std::string text;
    for (std::size_t i = 1; i < in.size(); ++i) {
        char c = in[i];
        if (c == '"') {
            // The input is shortened only here, on success; what follows the closing quote is left
            // for the caller to check.
            in.remove_prefix(i + 1);
            return text;
        }
        if (c != '\\') {
            text += c;
            continue;
        }
        if (++i >= in.size()) return std::nullopt;
        switch (in[i]) {
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        case 't':
            text += '\t';
            break;
        case 'x': {
            // With i on the x, both digits must lie inside the text. For \x1F they are 1 and 15,
            // giving 31.
            if (i + 2 >= in.size()) return std::nullopt;
            int high = HexDigit(in[i + 1]), low = HexDigit(in[i + 2]);
            if (high < 0 || low < 0) return std::nullopt;
            text += static_cast<char>(high * 16 + low);
            i += 2;
            break;
        }
        // Any other escaped character stands for itself, which covers the backslash and the quote
        // that AppendQuoted writes.
        default:
            text += in[i];
        }
    }
    // The text ended without a closing quote.
    return std::nullopt;
}

// The digit limit keeps the value in range: 16 digits fill 64 bits exactly, and 8 digits let the
// caller narrow to 32 bits without loss. Shorter numbers are accepted, so "A" gives 10.
std::optional<std::uint64_t> ParseHexNumber(std::string_view text, std::size_t max_digits) {
    if (text.empty() || text.size() > max_digits) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        int digit = HexDigit(c);
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<unsigned>(digit);
    }
    return value;
}

// Writes a kind prefix, a colon and the payload, for example dword:0000000A for 10 and hex:01,FF
// for the bytes 1 and 255. The prefixes must match those tested in ParseValue.
void AppendValue(std::string& out, const RegValueData& data) {
    // The longest text is that of a QWord: 6 characters of prefix, 16 digits and the closing zero
    // make 23.
    char number[24];
    switch (KindOf(data)) {
    case RegValueKind::String:
        out += "sz:";
        AppendQuoted(out, std::get<std::string>(data));
        break;
    case RegValueKind::DWord:
        std::snprintf(number, sizeof number, "dword:%08X", std::get<std::uint32_t>(data));
        out += number;
        break;
    case RegValueKind::QWord:
        std::snprintf(number, sizeof number, "qword:%016llX",
                      static_cast<unsigned long long>(std::get<std::uint64_t>(data)));
        out += number;
        break;
    case RegValueKind::Binary: {
        out += "hex:";
        const auto& bytes = std::get<std::vector<std::uint8_t>>(data);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            std::snprintf(number, sizeof number, i ? ",%02X" : "%02X", bytes[i]);
            out += number;
        }
        break;
    }
    case RegValueKind::MultiString: {
        out += "multi:";
        const auto& items = std::get<std::vector<std::string>>(data);
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (i) out += ',';
            AppendQuoted(out, items[i]);
        }
        break;
    }
    }
}

// Reverses AppendValue. An unknown prefix or a malformed payload gives nothing, and Parse then
// skips the line.
std::optional<RegValueData> ParseValue(std::string_view in) {
    std::size_t colon = in.find(':');
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view type = in.substr(0, colon);
    std::string_view payload = in.substr(colon + 1);
    if (type == "sz") {
        auto text = TakeQuoted(payload);
        // Text left over after the closing quote makes the whole value malformed.
        if (!text || !payload.empty()) return std::nullopt;
        return RegValueData(std::move(*text));
    }
    if (type == "dword") {
        auto n = ParseHexNumber(payload, 8);
        if (!n) return std::nullopt;
        return RegValueData(static_cast<std::uint32_t>(*n));
    }
    if (type == "qword") {
        auto n = ParseHexNumber(payload, 16);
        if (!n) return std::nullopt;
        return RegValueData(*n);
    }
    if (type == "hex") {
        std::vector<std::uint8_t> bytes;
        while (!payload.empty()) {
            auto n = ParseHexNumber(payload.substr(0, 2), 2);
            // ParseHexNumber also accepts a single digit, so the length test is what rejects half
            // a byte at the end.
            if (!n || payload.size() < 2) return std::nullopt;
            bytes.push_back(static_cast<std::uint8_t>(*n));
            payload.remove_prefix(2);
            if (!payload.empty()) {
                if (payload.front() != ',') return std::nullopt;
                payload.remove_prefix(1);
            }
        }
        return RegValueData(std::move(bytes));
    }
    if (type == "multi") {
        std::vector<std::string> items;
        // An empty payload means a list without items, whereas a pair of quotes means a list with
        // one empty string; the two stay distinct in the file.
        while (!payload.empty()) {
            auto item = TakeQuoted(payload);
            if (!item) return std::nullopt;
            items.push_back(std::move(*item));
            if (!payload.empty()) {
                if (payload.front() != ',') return std::nullopt;
                payload.remove_prefix(1);
            }
        }
        return RegValueData(std::move(items));
    }
    return std::nullopt;
}

// An exclusive advisory lock on a file beside the hive, held for one update.
class HiveLock {
public:
    // The lock is on a file of its own, such as user.hive.lock, because replacing the hive by
    // rename puts a new file under its name, and a lock on the old one would not stop a process
    // that opens the new one. On failure held() is false.
    explicit HiveLock(const std::filesystem::path& hive) {
        std::filesystem::path lock_path = hive;
        lock_path += ".lock";
        // O_CLOEXEC keeps the descriptor out of programs started meanwhile; the lock would
        // otherwise last until they had closed it too.
        fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) return;
        // Blocks until the other holder lets go. An interrupted wait is repeated; other errors
        // give up.
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                ::close(fd_);
                fd_ = -1;
                return;
            }
        }
    }
    ~HiveLock() {
        if (fd_ >= 0) ::close(fd_); // closing releases the lock
    }
    bool held() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace

// Walks down from the root and stops at the first missing piece. A path without pieces finds the
// root, so KeyExists is true for it even in an empty hive.
const HiveData::Key* HiveData::Find(std::string_view path) const {
    const Key* key = &root_;
    for (std::string_view piece : SplitPath(path)) {
        auto it = key->subkeys.find(Fold(piece));
        if (it == key->subkeys.end()) return nullptr;
        key = &it->second;
    }
    return key;
}

HiveData::Key& HiveData::FindOrCreate(std::string_view path) {
    Key* key = &root_;
    for (std::string_view piece : SplitPath(path)) {
        Key& child = key->subkeys[Fold(piece)];
        // Pieces are never empty, so an empty name marks a key that was just inserted. An existing
        // key keeps its first spelling when it is reached by another.
        if (child.name.empty()) child.name = std::string(piece);
        key = &child;
    }
    return *key;
}

bool HiveData::KeyExists(std::string_view path) const {
    return Find(path) != nullptr;
}

void HiveData::CreateKey(std::string_view path) {
    FindOrCreate(path);
}

// Walks to the parent, since the key has to be erased from its parent's map; its values and
// subkeys go with it. The root has no parent and cannot be deleted.
bool HiveData::DeleteKey(std::string_view path) {
    auto pieces = SplitPath(path);
    if (pieces.empty()) return false;
    std::string_view last = pieces.back();
    pieces.pop_back();
    Key* parent = &root_;
    for (std::string_view piece : pieces) {
        auto it = parent->subkeys.find(Fold(piece));
        if (it == parent->subkeys.end()) return false;
        parent = &it->second;
    }
    return parent->subkeys.erase(Fold(last)) > 0;
}

std::vector<std::string> HiveData::KeyNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Key* key = Find(path))
        for (const auto& [folded, child] : key->subkeys)
            names.push_back(child.name);
    return names;
}

// The pointer stays good while the value exists, as adding other entries to a std::map does not
// move it; SetValue on the same name changes what it points to.
const RegValueData* HiveData::FindValue(std::string_view path, std::string_view name) const {
    const Key* key = Find(path);
    if (!key) return nullptr;
    auto it = key->values.find(Fold(name));
    return it == key->values.end() ? nullptr : &it->second.data;
}

// Creates the key and any missing parents first. An existing value keeps its spelling but may
// change its kind.
void HiveData::SetValue(std::string_view path, std::string_view name, RegValueData data) {
    Value& value = FindOrCreate(path).values[Fold(name)];
    if (value.name.empty()) value.name = std::string(name);
    value.data = std::move(data);
}

bool HiveData::DeleteValue(std::string_view path, std::string_view name) {
    const Key* found = Find(path);
    if (!found) return false;
    // Find is shared with the const methods and so returns a const key; this method is not const,
    // so the tree itself may be changed.
    return const_cast<Key*>(found)->values.erase(Fold(name)) > 0;
}

std::vector<std::string> HiveData::ValueNames(std::string_view path) const {
    std::vector<std::string> names;
    if (const Key* key = Find(path))
        for (const auto& [folded, value] : key->values)
            names.push_back(value.name);
    return names;
}

// Each section carries the full path, so App with a subkey Ui gives ["App"] and then ["App\\Ui"],
// the separator being escaped. A key without values gets its header too and so survives a reload.
// The maps are sorted by folded name, which makes equal trees with equal spellings give the same
// text.
void HiveData::SerializeKey(const Key& key, const std::string& path, std::string& out) {
    if (!path.empty()) {
        out += '[';
        AppendQuoted(out, path);
        out += "]\n";
        for (const auto& [folded, value] : key.values) {
            AppendQuoted(out, value.name);
            out += '=';
            AppendValue(out, value.data);
            out += '\n';
        }
    }
    for (const auto& [folded, child] : key.subkeys)
        SerializeKey(child, path.empty() ? child.name : path + "\\" + child.name, out);
}

std::string HiveData::Serialize() const {
    std::string out = "; Pelvor registry hive\n";
    SerializeKey(root_, "", out);
    return out;
}

// current is the key that value lines belong to, and is empty until a readable header is met. When
// a name occurs twice under one key, the later line wins.
HiveData HiveData::Parse(std::string_view text) {
    HiveData hive;
    std::optional<std::string> current;
    while (!text.empty()) {
        std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // The last line may lack its newline; all the remaining text is then removed, which ends
        // the loop.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (line.empty() || line.front() == ';') continue;
        if (line.front() == '[') {
            line.remove_prefix(1);
            current = TakeQuoted(line);
            // TakeQuoted has removed the path, so exactly the closing bracket must remain. A bad
            // header resets current, so the values below it are skipped and do not end up in the
            // preceding key.
            if (current && line == "]")
                hive.CreateKey(*current);
            else
                current.reset();
            continue;
        }
        if (!current) continue;
        auto name = TakeQuoted(line);
        if (!name || line.empty() || line.front() != '=') continue;
        line.remove_prefix(1);
        if (auto value = ParseValue(line)) hive.SetValue(*current, *name, std::move(*value));
    }
    return hive;
}

// Takes no lock: a commit replaces the file as a whole, so a reader gets the old content or the
// new.
HiveData HiveFile::Load() const {
    std::ifstream in(path_, std::ios::binary);
    if (!in) return {};
    std::ostringstream text;
    text << in.rdbuf();
    return HiveData::Parse(text.str());
}

// The change runs while the lock is held, so it must not call Update on the same hive: that call
// would open the lock file anew and wait for this one forever.
bool HiveFile::Update(const std::function<void(HiveData&)>& change) const {
    std::error_code ignored;
    // An error can be ignored here, because without the folder the lock file cannot be opened and
    // the update fails just below.
    std::filesystem::create_directories(path_.parent_path(), ignored);
    HiveLock lock(path_);
    if (!lock.held()) return false;
    // Must follow the locking. Read any earlier, the hive could miss a commit made by another
    // process in between, and the write below would undo it.
    HiveData hive = Load();
    change(hive);
    return WriteFileAtomically(path_, hive.Serialize(), 0600);
}

std::filesystem::path HivePath(RegistryHive hive) {
    return ConfigFolder() / (hive == RegistryHive::CurrentUser ? "user.hive" : "machine.hive");
}

} // namespace pelvor::platform
