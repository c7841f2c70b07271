/*
 * Plays the audio of one file on a thread of its own, converted to a fixed output format. Play
 * opens the input and the device before it starts the thread; Execute then decodes packets, sends
 * them through the AF chain to the device, and closes both at the end. The caller steers the
 * thread through the stop and seek flags and the state guarded by Cs. Starting another file or
 * destroying the player first stops the thread and waits for it.
 */
#include "media/playback/audio_file_player.h"

#include "foundation/log.h"
#include "foundation/ui_dispatcher.h"
#include "media/audio/sample_formats.h"
#include "media/input/input_file_cluster.h"

namespace pelvor {

namespace {

// The output every file plays at.
constexpr std::int32_t kOutputRate = 48000;
constexpr std::int32_t kOutputChannels = 2;
constexpr std::uint32_t kOutputBits = 16;
constexpr std::uint32_t kSamplesPerBlock = 4096;
constexpr std::uint32_t kOutputBlocks = 8;
// Front, side and back pairs, centre and low frequency.
constexpr std::uint32_t kChannelFlags = 4983;

} // namespace

TAudioFile::TAudioFile(platform::AudioSinkFactory sink_factory)
    : MCI_Output(std::move(sink_factory)) {
    // Play opens the device with the rate and channel count read back from AF, so chain and device
    // agree.
    AF.SetSampleRate(kOutputRate);
    AF.OutFormat()->set_sample_fmt(kSampleFmtS16);
    AF.SetOutpuChannels(kOutputChannels);
}

TAudioFile::~TAudioFile() {
    StopAndWait();
}

bool TAudioFile::Play(const std::filesystem::path& file) {
    StopAndWait();
    FDuration = 0;
    FPlayposition = 0;
    FFileName = file.string();
    FInput = std::make_shared<TFFmpegInputFileCluster>();
    FInput->Add_file(FFileName, 0);
    if (!FInput->open_playback()) {
        FInput->close_playback();
        return false;
    }
    if (!MCI_Output.open(AF.SampleRate(), AF.OutpuChannels(), kOutputBits, kSamplesPerBlock,
                         kOutputBlocks, kChannelFlags, false)) {
        FInput->close_playback();
        return false;
    }
    // Only the audio is decoded; the other streams are not even read.
    for (const auto& stream : FInput->streams()->Streams()) {
        const bool audio = stream->codec_type() == AVMEDIA_TYPE_AUDIO;
        stream->set_need_decode(audio);
        if (!audio) stream->set_Discard(AVDISCARD_ALL);
    }
    FAudioIn.free(true);
    // The thread starts at once; the duration follows as the cluster learns it.
    FDuration = FInput->duration();
    FSeekRequested = false;
    FStopRequested = false;
    FThreadRunning = true;
    // The thread holds its own reference, so the cluster lives as long as Execute uses it.
    PT = std::thread([this, input = FInput] { Execute(input); });
    return true;
}

void TAudioFile::Execute(std::shared_ptr<TFFmpegInputFileCluster> input) {
    // An exception leaving the thread function would end the program; caught here, it still
    // reaches the clean-up below.
    try {
        SetState(PS_PLAYSTART);
        FSeekRequested = false;
        SetState(PS_PLAYING);
        while (!FStopRequested && GetState() == PS_PLAYING) {
            // The flag is cleared before the position is read, so a request arriving during the
            // seek is served on the next round.
            if (FSeekRequested.exchange(false)) {
                FAudioIn.free(true); // what was left belongs before the seek
                if (input->seek(FSeekPos) == DECSTAT_ERROR) break;
            }
            TFFmpegInputFileCluster::StreamPtr stream;
            const EDecoderStatus status = input->decode_packet(stream);
            if (status == DECSTAT_ERROR || status == DECSTAT_READY) continue;
            if (status != DECSTAT_DATA || !stream) break;
            PlayLockedAudio(*stream);
            if (const double duration = input->duration(); duration > 0) FDuration = duration;
            RaiseStateChanged();
        }
    } catch (const std::exception& e) {
        AddLogException(e);
    }
    input->close_playback();
    MCI_Output.SendLast();
    MCI_Output.rawclose();
    // Cleared before the state changes, so a listener told of PS_PLAYSTOP already sees Playing()
    // as false.
    FThreadRunning = false;
    SetState(PS_PLAYSTOP);
    // Wakes a caller that waits for the thread in StopAndWait.
    UiDispatcher().Post([] {});
}

void TAudioFile::PlayLockedAudio(TMultimediaStream& stream) {
    // Releases the parameters even when PlayAudio throws.
    struct TUnlock {
        TMultimediaStream& stream;
        ~TUnlock() { stream.unlock_params(); }
    };
    TPreviewParam& params = stream.lock_params();
    const TUnlock unlock{stream};
    PlayAudio(params.aud);
    FPlayposition = stream.zerobased_ts();
}

void TAudioFile::PlayAudio(TAudioSampleBase& decoded) {
    if (!decoded.buffers() || decoded.sample_count() == 0) return;
    // Samples left of another format are too few to be heard: they go.
    if (FAudioIn.sample_count() == 0 || !FAudioIn.compare(decoded)) {
        FAudioIn.map(decoded, true);
        FAudioIn.timestamp = decoded.timestamp;
    }
    FAudioIn.add(decoded);
    decoded.delete_samples(-1, true);
    TAudioSampleBase& converted = AF.process(FAudioIn);
    // A format the chain's stages do not convert reaches the end unconverted: planar, or
    // another packed format; the output takes only what it was opened for.
    if (converted.sample_format == kSampleFmtS16 && !converted.is_planar() &&
        converted.channel_count == static_cast<std::int32_t>(MCI_Output.channel_count()) &&
        converted.sample_count() > 0)
        MCI_Output.rawwrite(converted.get_samples_buffer_interleaved(),
                            static_cast<std::size_t>(converted.data_size()));
    converted.delete_samples(-1, false);
}

// Runs on whichever thread caused the change, during playback the playback thread. A handler must
// not call Play or StopAndWait there, as the thread would wait for itself.
void TAudioFile::RaiseStateChanged() {
    if (OnStateChanged) OnStateChanged(*this);
}

void TAudioFile::WaitForThread() {
    if (!PT.joinable()) return;
    // A plain join would leave posted UI work waiting until playback ends. The join below then
    // covers the thread's last steps after the flag is cleared.
    UiDispatcher().RunPendingUntil([this] { return !FThreadRunning; });
    PT.join();
}

void TAudioFile::StopAndWait() {
    FStopRequested = true;
    SetState(PS_PLAYSTOP);
    WaitForThread();
}

// Requests no stop: it returns once the file has ended or something else has stopped it.
void TAudioFile::WaitUntilFinished() {
    WaitForThread();
}

bool TAudioFile::Playing() const {
    return FThreadRunning;
}

TPlaySignal TAudioFile::GetState() const {
    std::lock_guard lock(Cs);
    return FState;
}

void TAudioFile::SetState(TPlaySignal state) {
    {
        std::lock_guard lock(Cs);
        // Setting the same state again raises nothing, so after StopAndWait the thread's own
        // PS_PLAYSTOP is normally silent.
        if (FState == state) return;
        FState = state;
    }
    // Called with Cs released, because a handler may call GetState, which locks it.
    RaiseStateChanged();
}

std::string TAudioFile::FileName() const {
    return Playing() ? FFileName : std::string();
}

double TAudioFile::Duration() const {
    return FDuration;
}

void TAudioFile::SetPlayPosition(double seconds) {
    if (!Playing()) return;
    // The position is stored before the flag, since the thread reads it as soon as it sees the
    // flag.
    FSeekPos = seconds;
    FSeekRequested = true;
}

void RegisterAudioFileEventSoundPlayer() {
    SetEventSoundPlayerFactory([] { return std::make_unique<TAudioFile>(); });
}

} // namespace pelvor
