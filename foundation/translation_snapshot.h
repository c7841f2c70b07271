// How a localiser hands its usable translations to the translate call.
//
// localise_string runs on any thread, while the localiser rewrites its catalogues on its own
// thread (a language switch, a reload). The localiser therefore never lets other threads see
// its catalogues: after each change it builds an immutable snapshot of the translations that
// are to be used and swaps it in atomically. A reader keeps the snapshot it loaded alive for
// the length of its lookup.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

namespace pelvor {

struct TranslationSnapshot {
    struct Hash {
        using is_transparent = void;
        std::size_t operator()(std::string_view text) const {
            return std::hash<std::string_view>{}(text);
        }
    };
    // English text -> translation, for the entries whose translation is to be returned.
    std::unordered_map<std::string, std::string, Hash, std::equal_to<>> texts;
};

// The first owner to register serves the translate call until it unregisters; later owners
// are ignored. Answers whether `owner` is (now) the translator.
bool RegisterTranslator(const void* owner);
void UnregisterTranslator(const void* owner);
// Replaces the served translations when `owner` is the translator.
void PublishTranslations(const void* owner, std::shared_ptr<const TranslationSnapshot> snapshot);

} // namespace pelvor
