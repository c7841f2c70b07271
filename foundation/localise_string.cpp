#include "foundation/localise_string.h"

#include <mutex>

#include "foundation/translation_snapshot.h"

namespace pelvor {
namespace {

std::mutex translator_lock; // guards `translator`
const void* translator = nullptr;

// The served snapshot. Readers hold the lock only to copy the pointer, never during a lookup,
// so a language switch never waits for translations in progress, nor they for it.
std::mutex served_lock;
std::shared_ptr<const TranslationSnapshot> served;

void Serve(std::shared_ptr<const TranslationSnapshot> snapshot) {
    std::lock_guard lock(served_lock);
    served.swap(snapshot);
    // The previous snapshot is released after the lock, by its last reader if one holds it.
}

std::shared_ptr<const TranslationSnapshot> Served() {
    std::lock_guard lock(served_lock);
    return served;
}

} // namespace

bool RegisterTranslator(const void* owner) {
    std::lock_guard lock(translator_lock);
    if (!translator) translator = owner;
    return translator == owner;
}

void UnregisterTranslator(const void* owner) {
    std::lock_guard lock(translator_lock);
    if (translator != owner) return;
    translator = nullptr;
    Serve(nullptr);
}

void PublishTranslations(const void* owner, std::shared_ptr<const TranslationSnapshot> snapshot) {
    std::lock_guard lock(translator_lock);
    if (translator == owner) Serve(std::move(snapshot));
}

std::string localise_string(std::string_view english) {
    const std::shared_ptr<const TranslationSnapshot> snapshot = Served();
    if (!snapshot) return std::string(english);
    const auto it = snapshot->texts.find(english);
    return it == snapshot->texts.end() ? std::string(english) : it->second;
}

} // namespace pelvor
