/*
 * Passes audio blocks through a chain of stages, each holding an input and an output buffer. A
 * stage that succeeds points the block at its own output, so the next stage reads from there, and
 * the pointer left at the end is the chain's result. The base stage moves samples to its output
 * unchanged.
 */
#include "media/audio/audio_filter_base.h"

namespace pelvor {

const PropertyTable& Taudio_filter_base::Table() {
    static const PropertyTable table("Taudio_filter_base", {}, &Tfilter_base::Table());
    return table;
}

Efilter_result Taudio_filter_base::process(TAudioSampleBase*& block) {
    return RunStep([&] { return take_input(*block); },
                   [&] {
                       const Efilter_result result = push_samples(*block);
                       if (result == prOk) block = &Faudio_out;
                       return result;
                   });
}

void Taudio_filter_base::UnInit() {
    std::lock_guard lock(StageLock());
    Faudio_in.free(true);
    Faudio_out.free(true);
}

Efilter_result Taudio_filter_base::take_input(TAudioSampleBase& block) {
    Faudio_in.map(block, false);
    return prOk;
}

Efilter_result Taudio_filter_base::push_samples(TAudioSampleBase& block) {
    if (!Faudio_out.compare(block)) {
        // Held output of another format would be mixed with this block.
        if (Faudio_out.sample_count() != 0) return prError;
        Faudio_out.map(block, true);
    }
    // Must come before add, because StartOutput sets the timestamp only while the output is still
    // empty.
    StartOutput(block);
    if (!Faudio_out.add(block)) return prError;
    // The output now holds these samples, so the block gives them up.
    block.delete_samples(block.sample_count(), true);
    return prOk;
}

void Taudio_filter_base::StartOutput(const TAudioSampleBase& block) {
    if (Faudio_out.sample_count() != 0) return;
    if (block.has_timestamp())
        Faudio_out.timestamp = block.timestamp;
    else
        Faudio_out.timestamp += block.get_duration();
}

bool Taudio_filter_base::ResetOutput(const TAudioSampleBase& format) {
    if (Faudio_out.compare(format)) return true;
    if (Faudio_out.sample_count() != 0) {
        // The next block sets the stage up again.
        FDirty = true;
        return false;
    }
    const double timestamp = Faudio_out.timestamp;
    Faudio_out.map(format, true);
    // An empty output that continues keeps its clock for blocks without a timestamp.
    Faudio_out.timestamp = timestamp;
    return true;
}

TAudioSampleBase& Taudio_filter_Chain::process(TAudioSampleBase& input) {
    auto lock = LockList();
    TAudioSampleBase* block = &input;
    for (int i = 0; i < Count(); ++i) {
        auto* stage = dynamic_cast<Taudio_filter_base*>(getfilter(i));
        // Filters that are not audio stages are skipped. Only prFail ends the chain; after other
        // results the next stage takes whatever `block` points to.
        if (stage && stage->process(block) == prFail) break;
    }
    // This is the caller's input or a buffer owned by a stage, so use it before that stage runs
    // again.
    return *block;
}

Tfilter_pool* Taudio_filter_Chain::pool() const {
    return &AudioFilterPool();
}

Tfilter_pool& AudioFilterPool() {
    static Tfilter_pool pool;
    return pool;
}

} // namespace pelvor
