#include <fstream>
#include <sstream>
#include <vector>

#include "foundation/log.h"
#include "foundation/property_stored_form.h"
#include "foundation/settings_store.h"
#include "foundation/atomic_file.h"

namespace pelvor {
namespace {

constexpr std::string_view kSection = "Settings";
constexpr std::string_view kUtf8Bom = "\xEF\xBB\xBF";

std::string_view Trim(std::string_view text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// The section named by a "[name]" line, or nothing for another line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = Trim(line);
    if (line.size() < 2 || line.front() != '[' || line.back() != ']') return std::nullopt;
    return Trim(line.substr(1, line.size() - 2));
}

struct KeyLine {
    std::string_view key, value;
};

std::optional<KeyLine> SplitKeyLine(std::string_view line) {
    const std::size_t equals = line.find('=');
    if (equals == std::string_view::npos || line.starts_with(';')) return std::nullopt;
    return KeyLine{Trim(line.substr(0, equals)), Trim(line.substr(equals + 1))};
}

} // namespace

// The file's lines, edited in place so that other sections, comments and the order of the
// lines survive a save.
class TIniSettingsStore::Document {
public:
    explicit Document(std::string_view text) {
        if (text.starts_with(kUtf8Bom)) text.remove_prefix(kUtf8Bom.size());
        while (!text.empty()) {
            const std::size_t end = text.find('\n');
            std::string_view line = text.substr(0, end);
            if (line.ends_with('\r')) line.remove_suffix(1);
            lines_.emplace_back(line);
            text = end == std::string_view::npos ? std::string_view() : text.substr(end + 1);
        }
    }

    std::optional<std::string> Get(std::string_view key) const {
        const auto found = FindKey(key);
        if (!found.line) return std::nullopt;
        return std::string(SplitKeyLine(lines_[*found.line])->value);
    }

    void Set(std::string_view key, std::string_view value) {
        std::string line = std::string(key) + "=" + std::string(value);
        const auto found = FindKey(key);
        if (found.line) {
            lines_[*found.line] = std::move(line);
        } else if (found.insert_at) {
            lines_.insert(lines_.begin() + static_cast<std::ptrdiff_t>(*found.insert_at),
                          std::move(line));
        } else {
            if (!lines_.empty() && !Trim(lines_.back()).empty()) lines_.emplace_back();
            lines_.push_back("[" + std::string(kSection) + "]");
            lines_.push_back(std::move(line));
        }
    }

    std::string Text() const {
        std::string text;
        for (const std::string& line : lines_) text += line + "\n";
        return text;
    }

private:
    struct Found {
        std::optional<std::size_t> line;      // the key's line
        std::optional<std::size_t> insert_at; // after the last key of the section
    };

    Found FindKey(std::string_view key) const {
        Found found;
        bool inside = false;
        for (std::size_t i = 0; i < lines_.size(); ++i) {
            if (auto section = SectionName(lines_[i])) {
                inside = SamePropertyName(*section, kSection);
                if (inside) found.insert_at = i + 1;
                continue;
            }
            if (!inside) continue;
            const auto key_line = SplitKeyLine(lines_[i]);
            if (!key_line) continue;
            found.insert_at = i + 1;
            if (SamePropertyName(key_line->key, key)) {
                found.line = i;
                return found;
            }
        }
        return found;
    }

    std::vector<std::string> lines_;
};

TIniSettingsStore::TIniSettingsStore(std::filesystem::path file) : file_(std::move(file)) {
    std::ifstream in(file_, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    document_ = std::make_unique<Document>(text.str());
}

TIniSettingsStore::~TIniSettingsStore() = default;

StoredValueState TIniSettingsStore::LoadProperty(TPersistent& object, const PropertyInfo& prop) {
    const auto text = document_->Get(prop.name);
    if (!text) return StoredValueState::Missing;
    return FromStoredText(object, prop, *text) ? StoredValueState::Loaded : StoredValueState::Bad;
}

bool TIniSettingsStore::SaveProperty(const TPersistent& object, const PropertyInfo& prop) {
    const std::string text = ToStoredText(object, prop);
    if (text.find_first_of("\r\n") != std::string::npos) return false;
    document_->Set(prop.name, text);
    return true;
}

bool TIniSettingsStore::Commit() {
    if (WriteFileAtomically(file_, document_->Text())) return true;
    AddLogFmt(LK_ERROR, "The settings file %s could not be written", file_.string());
    return false;
}

} // namespace pelvor
