// The audio side of the filter framework: a stage with an input and an output sample
// buffer, and the chain that runs a block through its stages.
//
// Stage contract, kept by every concrete audio stage:
// - take_input sets `changed` when the block's format (compare) differs from the previous
//   input, maps the block into Faudio_in as a view, and when changed or dirty rebuilds what
//   it needs and resets Faudio_out to the new output format; it answers prSkip when the
//   block needs nothing from the stage, prOk when the stage is set up to work on it.
// - push_samples appends its results to Faudio_out and deletes what it consumed from the
//   block (advancing the block's timestamp), so that unconsumed samples stay in the previous
//   stage's buffer for the next call.
// - A stage whose Faudio_out is empty when it starts producing takes the block's timestamp
//   when it is known (StartOutput).
#pragma once

#include "foundation/filters/filter_chain.h"
#include "foundation/filters/filter_pool.h"
#include "media/audio/audio_sample_base.h"

namespace pelvor {

class Taudio_filter_base : public Tfilter_base {
public:
    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

    // One step on the current block, under the stage's lock: a stage that answers prOk makes
    // its Faudio_out the current block. Disabled stages answer prDisabled and leave it.
    virtual Efilter_result process(TAudioSampleBase*& block);

    // Frees both buffers.
    void UnInit() override;

    TAudioSampleBase* audio_out() { return &Faudio_out; }

protected:
    // The block as a view in Faudio_in; prOk.
    virtual Efilter_result take_input(TAudioSampleBase& block);
    // Moves the block's samples to Faudio_out; prError when the room cannot be obtained or
    // Faudio_out still holds samples of another format.
    virtual Efilter_result push_samples(TAudioSampleBase& block);

    // The timestamp of an empty output: the block's when known, else the output's own
    // advanced by the block's duration.
    void StartOutput(const TAudioSampleBase& block);
    // Gives Faudio_out the format of `format` as an empty record; samples of the same format
    // stay. False while it holds samples of another format: then nothing changes but the
    // dirty flag, so that the next block sets the stage up again.
    bool ResetOutput(const TAudioSampleBase& format);

    TAudioSampleBase Faudio_in;
    TAudioSampleBase Faudio_out;
};

class Taudio_filter_Chain : public Tfilter_chain {
public:
    // Runs `input` through the stages in order under the list lock and answers the final
    // block: the last output of a stage that answered prOk, else `input`. The walk ends
    // after a stage answers prFail.
    TAudioSampleBase& process(TAudioSampleBase& input);

    Tfilter_pool* pool() const override;
};

// The process-wide pool of audio stage classes.
Tfilter_pool& AudioFilterPool();

} // namespace pelvor
