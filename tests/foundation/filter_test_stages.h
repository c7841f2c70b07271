// Stages and a chain for the filter framework's tests and fuzz target: the "block" is an
// int that each stage adds its gain to, and the answers of a stage are set by the test.
#pragma once

#include <string>

#include "foundation/filters/filter_chain.h"

namespace pelvor::test {

class Tgain_filter : public Tfilter_base {
public:
    std::int32_t Fgain = 0;
    std::string Fmode;
    Efilter_result take_answer = prOk;
    Efilter_result push_answer = prOk;
    int pushes = 0;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table("Tgain_filter",
                                         {
                                             Parameter("gain", &Tgain_filter::Fgain, 0),
                                             Parameter("mode", &Tgain_filter::Fmode, ""),
                                         },
                                         &Tfilter_base::Table());
        return table;
    }

    Efilter_result Step(int& block) {
        return RunStep([&] { return take_answer; },
                       [&] {
                           ++pushes;
                           // Gains may come from fuzzed texts: the sum wraps.
                           if (push_answer == prOk) block = int(unsigned(block) + unsigned(Fgain));
                           return push_answer;
                       });
    }
};

class Tdelay_filter : public Tgain_filter {
public:
    std::int32_t Fdelay_ms = 0;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table("Tdelay_filter",
                                         {Parameter("delay_ms", &Tdelay_filter::Fdelay_ms, 0)},
                                         &Tgain_filter::Table());
        return table;
    }
};

// A stage without parameters.
class Tmeter_filter : public Tfilter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table() {
        static const PropertyTable table("Tmeter_filter", {}, &Tfilter_base::Table());
        return table;
    }
};

class TTestChain : public Tfilter_chain {
public:
    // The block through every gain stage in order; the walk ends after prFail.
    int process(int block) {
        auto lock = LockList();
        for (int i = 0; i < Count(); ++i) {
            auto* stage = dynamic_cast<Tgain_filter*>(getfilter(i));
            if (stage && stage->Step(block) == prFail) break;
        }
        return block;
    }

    template <typename F> F& AddStage() {
        auto stage = std::make_unique<F>();
        F& added = *stage;
        Add(std::move(stage));
        return added;
    }
};

} // namespace pelvor::test
