// The base of every processing stage that runs in a filter chain: its enabled, dirty and
// changed flags, its lock, its statistics and its configuration text, built from the
// parameters it declares as published properties.
//
// A stage class declares its parameters with Parameter(...) in its property table, so that
// a change through the table (a configuration text) marks the stage dirty:
//
//     class Tcompressor_filter : public Taudio_filter_base {
//         float Fmax_gain = 12;
//         static const PropertyTable& Table() {
//             static const PropertyTable table("Tcompressor_filter", {
//                 Parameter("max_gaindB", &Tcompressor_filter::Fmax_gain, 12.0f),
//             }, &Taudio_filter_base::Table());
//             return table;
//         }
//     };
//
// The class name of the table gives the stage its friendly name ("filter.compressor#0").
//
// Locks: the owner chain's list lock first, then the stage's own lock. The stage's lock
// guards processing, set-up and release of what processing built; parameters are read and
// written under the owner's list lock (every chain walk holds it).
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>

#include "foundation/declared_properties.h"

namespace pelvor {

// The answer of a stage.
enum Efilter_result : std::int32_t { prOk, prSkip, prDisabled, prError, prFail };
constexpr std::size_t kFilterResultCount = 5;

// How often each answer was given while the stage was enabled, and the steady-clock ticks
// spent in the processing step.
struct TFilterStats {
    std::array<std::uint32_t, kFilterResultCount> counts{};
    std::int64_t ticks = 0;
};

class Tfilter_chain;

class Tfilter_base : public TPersistent {
public:
    Tfilter_base() = default;
    Tfilter_base(const Tfilter_base&) = delete;
    Tfilter_base& operator=(const Tfilter_base&) = delete;
    ~Tfilter_base() override = default;

    // The base publishes nothing; stages add their parameters.
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // "filter." + the class name's stem + "#" + class_index.
    std::string friendly_name() const;
    // The position in the owner's list, -1 without owner. Writing exchanges this stage with
    // the one at `position` (std::out_of_range outside the list); nothing without owner.
    int index() const;
    void set_index(int position);
    // How many stages of exactly this class stand before this one in the owner's list.
    int class_index() const;
    Tfilter_chain* owner() const { return Fowner; }

    bool Enabled() const { return FEnabled.load(); }
    // Waits for a processing step in progress.
    void SetEnabled(bool enabled);
    bool dirty() const { return Getdirty(); }
    bool changed() const { return Getchanged(); }
    bool enabled_dirty() const { return Enabled() && dirty(); }

    // The friendly name followed by the parameter list.
    std::string config() const;
    // Sets the parameters from the first parenthesised list of `text`; false when it cannot
    // be read (what was read before stays).
    bool set_config(std::string_view text);

    const std::string& description() const { return Fdescription; }
    void set_description(std::string text) { Fdescription = std::move(text); }
    // An auto-configured stage is set up by its owner and left out of the chain's text.
    bool auto_config() const { return Fauto_config; }
    void set_auto_config(bool value) { Fauto_config = value; }

    TFilterStats stats() const;

    // Releases what processing built, so that the next block sets the stage up again.
    virtual void UnInit() {}
    // Clears the statistics.
    virtual void Reset();

protected:
    virtual bool Getchanged() const { return FChanged; }
    virtual bool Getdirty() const { return FDirty; }

    // A parameter of a stage: written through the property table, a differing value marks
    // the stage dirty.
    template <typename Owner, ScalarProperty T>
    static PropertyInfo Parameter(std::string_view name, T Owner::*field,
                                  const std::type_identity_t<T>& def) {
        return FlaggedProp<Owner, T>(name, field, static_cast<bool Owner::*>(&Tfilter_base::FDirty),
                                     def);
    }

    // One processing step under the stage's lock: nothing while disabled (prDisabled);
    // otherwise `take_input` answers whether the stage works on the block, and on prOk the
    // dirty flag is cleared and `push` runs, timed. The final answer is counted.
    template <typename Take, typename Push> Efilter_result RunStep(Take&& take_input, Push&& push) {
        std::lock_guard lock(FLock);
        if (!FEnabled.load()) return prDisabled;
        Efilter_result result = take_input();
        if (result == prOk) {
            FDirty = false;
            const auto start = std::chrono::steady_clock::now();
            result = push();
            FTicks += (std::chrono::steady_clock::now() - start).count();
        }
        if (result >= prOk && result <= prFail) ++FStats[static_cast<std::size_t>(result)];
        return result;
    }

    std::mutex& StageLock() const { return FLock; }

    bool FDirty = false;
    bool FChanged = false;

private:
    friend class Tfilter_chain;

    Tfilter_chain* Fowner = nullptr;
    std::string Fdescription;
    bool Fauto_config = false;
    std::atomic<bool> FEnabled{true};
    mutable std::mutex FLock;
    std::array<std::uint32_t, kFilterResultCount> FStats{};
    std::int64_t FTicks = 0;
};

// The stem of a stage class name that its friendly name carries: the name without its first
// character, in lower case, without the first "_filter" and a leading "t".
std::string FilterNameStem(std::string_view class_name);

} // namespace pelvor
