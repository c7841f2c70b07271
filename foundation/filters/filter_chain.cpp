/*
 * Keeps the ordered stages of a chain, finds them by position, type or name, and turns their
 * parameters into text and back. On writing, each stage that is not auto-configured gives its
 * friendly name and parameter list. On reading, SetConfig walks the text and ApplyStageList hands
 * each list to the stage it names; no stage is created, and unknown names are passed over.
 * IndexOf, FindByFriendlyName and ApplyStageList rely on the caller to hold the list lock.
 */
#include "foundation/filters/filter_chain.h"

#include <stdexcept>

#include "foundation/persistent_text.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

constexpr std::string_view kStageLinePrefix = "filter.";

bool IsStageLine(std::string_view line) {
    // The prefix must start at the first character, so an indented line is not a stage line.
    if (line.size() < kStageLinePrefix.size()) return false;
    for (std::size_t i = 0; i < kStageLinePrefix.size(); ++i) {
        char c = line[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kStageLinePrefix[i]) return false;
    }
    return true;
}

std::string Trimmed(const std::string& text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    // Text of blanks alone becomes empty, which ApplyStageList treats as no name.
    if (first == std::string::npos) return {};
    const std::size_t last = text.find_last_not_of(" \t\r\n");
    return text.substr(first, last - first + 1);
}

} // namespace

Tfilter_chain::~Tfilter_chain() {
    // Clearing here destroys the stages while the chain's members, which they reach through their
    // owner pointer, still exist.
    Clear();
}

const PropertyTable& Tfilter_chain::Table() {
    static const PropertyTable table("Tfilter_chain", {});
    return table;
}

void Tfilter_chain::Clear() {
    auto lock = LockList();
    Flist.clear();
}

int Tfilter_chain::Add(std::unique_ptr<Tfilter_base> filter) {
    if (!filter) throw std::invalid_argument("no filter to add");
    auto lock = LockList();
    // The owner is set before the move, since `filter` is null afterwards.
    filter->Fowner = this;
    Flist.push_back(std::move(filter));
    return static_cast<int>(Flist.size() - 1);
}

void Tfilter_chain::Insert(std::unique_ptr<Tfilter_base> filter, int index) {
    if (!filter) throw std::invalid_argument("no filter to insert");
    auto lock = LockList();
    // An index equal to the count is allowed and appends. On a throw the stage is destroyed with
    // the parameter that owns it.
    if (index < 0 || index > static_cast<int>(Flist.size()))
        throw std::out_of_range("filter index out of range");
    filter->Fowner = this;
    Flist.insert(Flist.begin() + index, std::move(filter));
}

bool Tfilter_chain::find(const std::type_info& type, Tfilter_base*& filter, int order) const {
    auto lock = LockList();
    filter = nullptr;
    for (const auto& candidate : Flist) {
        const Tfilter_base* held = candidate.get();
        if (typeid(*held) != type) continue;
        // Counts down over the matching stages only: order 0 takes the first, order 1 the second.
        // A negative order finds nothing.
        if (order-- == 0) {
            filter = candidate.get();
            return true;
        }
    }
    return false;
}

bool Tfilter_chain::find(std::string_view class_name, Tfilter_base*& filter, int order) const {
    auto lock = LockList();
    filter = nullptr;
    for (const auto& candidate : Flist) {
        // Goes by ClassName() without regard to case, whereas the overload above needs the exact
        // dynamic type.
        if (CompareIgnoringCase(candidate->ClassName(), class_name) != 0) continue;
        if (order-- == 0) {
            filter = candidate.get();
            return true;
        }
    }
    return false;
}

Tfilter_base* Tfilter_chain::getfilter(int index) const {
    auto lock = LockList();
    if (index < 0 || index >= static_cast<int>(Flist.size()))
        throw std::out_of_range("filter index out of range");
    // The lock ends with the return, so the pointer is good only while the stage stays in the
    // list.
    return Flist[static_cast<std::size_t>(index)].get();
}

int Tfilter_chain::Count() const {
    auto lock = LockList();
    return static_cast<int>(Flist.size());
}

void Tfilter_chain::UnInit() {
    auto lock = LockList();
    for (const auto& filter : Flist)
        filter->UnInit();
}

void Tfilter_chain::Reset() {
    auto lock = LockList();
    for (const auto& filter : Flist)
        filter->Reset();
}

int Tfilter_chain::IndexOf(const Tfilter_base* filter) const {
    for (std::size_t i = 0; i < Flist.size(); ++i)
        if (Flist[i].get() == filter) return static_cast<int>(i);
    return -1;
}

// A prefix is enough, so "filter.compressor" names the first such stage. "filter.compressor#1"
// also begins "filter.compressor#10", but numbers rise along the list, so #1 is met first.
Tfilter_base* Tfilter_chain::FindByFriendlyName(std::string_view prefix) const {
    for (const auto& filter : Flist)
        if (filter->friendly_name().starts_with(prefix)) return filter.get();
    return nullptr;
}

std::string Tfilter_chain::GetConfig() const {
    auto lock = LockList();
    // The chain's own list goes first because SetConfig looks for it only at the start of the
    // text.
    std::string text = PersistentToText(*this);
    for (const auto& filter : Flist)
        if (!filter->auto_config()) text += ";\r\n" + filter->config();
    return text;
}

void Tfilter_chain::SetConfig(std::string_view text) {
    auto lock = LockList();
    std::size_t pos = 0;
    SkipBlanks(text, pos, text.size());
    // The chain's own list, when the text starts with one and the chain has properties.
    if (pos < text.size() && text[pos] == '(' && !PublishedProperties().Empty())
        TextToPersistent(*this, text, pos, text.size());
    // The position is carried from one stage to the next. When a list cannot be read the walk
    // ends, and stages set before it keep their new values.
    bool go_on = true;
    while (go_on && pos < text.size())
        ApplyStageList(text, pos, go_on);
}

// One token of the walk: a name followed by "(" hands the list to the stage it names, or
// passes over it; anything else is passed over.
void Tfilter_chain::ApplyStageList(std::string_view text, std::size_t& pos, bool& go_on) {
    std::string name, value;
    if (!NextPersistentToken(text, pos, text.size(), name, value)) {
        go_on = false;
        return;
    }
    if (pos >= text.size() || text[pos] != '(') {
        ++pos;
        return;
    }
    const std::string stage_name = Trimmed(name);
    // Every name starts with the empty string, so an empty name would pick the first stage if it
    // were not ruled out here.
    Tfilter_base* filter = stage_name.empty() ? nullptr : FindByFriendlyName(stage_name);
    // A stage without parameters has nothing to read; its list is passed over like an
    // unknown one.
    if (!filter || filter->PublishedProperties().Empty()) {
        SkipPersistentValue(text, pos, text.size());
        return;
    }
    ++pos;
    // SetConfig already holds the list lock, so taking the stage's lock second keeps the common
    // order. It also waits for a processing step in progress.
    std::lock_guard stage_lock(filter->FLock);
    go_on = TextToPersistent(*filter, text, pos, text.size());
}

bool Tfilter_chain::apply_configuration(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines)
        if (IsStageLine(line)) text += line;
    // Without a stage line the chain stays untouched. The true below says only that such lines
    // were found, not that their lists could be read.
    if (text.empty()) return false;
    SetConfig(text);
    return true;
}

// Appends without clearing `lines`, so stage lines may stand among others; apply_configuration
// picks them out by prefix and joins them, with the closing ";" between them.
void Tfilter_chain::read_configuration(std::vector<std::string>& lines) const {
    auto lock = LockList();
    // A stage's text already begins with "filter.", so the line reads back through
    // apply_configuration.
    for (const auto& filter : Flist)
        if (!filter->auto_config()) lines.push_back(filter->config() + ";");
}

} // namespace pelvor
