// Loads arbitrary bytes as a custom encoder profile file, then uses the profile as the
// converter and the profile menus would: reads its adjusted lists, asks for its features and
// bit-rate estimates, copies it, and saves and reloads it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "media/conversion/encoder_profile.h"
#include "tests/fuzz/work_folder.h"

namespace {

// One folder per process for the input and the saved copy, removed at the end.
const std::filesystem::path& WorkFolder() {
    static const pelvor::fuzz::TFuzzWorkFolder folder("profile");
    return folder.path();
}

void UseProfile(pelvor::TZELEncoderContext& profile) {
    using namespace pelvor;
    for (const AVMediaType type : {AVMEDIA_TYPE_VIDEO, AVMEDIA_TYPE_AUDIO, AVMEDIA_TYPE_SUBTITLE}) {
        profile.EncoderProfile(type);
        profile.RemuxProfile(type);
    }
    for (const E_ContextFeature feature :
         {To_MultipleAudioStreamsSupport, To_MultipleSubtitleStreamsSupport, To_DVDMenuSupport,
          To_ChaptersSupport})
        profile.SupportFeature(feature);
    profile.AverageBitrate(0, 0);
    profile.AverageBitrate(TCodecID{2}, 1 << 20, 1.5);
    profile.MaxVideoBitrate();
    profile.LowBitrateLimit();
    profile.MinBitrate();
    profile.CUDAEncoderEnabled();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace pelvor;
    const std::filesystem::path input = WorkFolder() / "input.xml";
    std::ofstream(input, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    TZELEncoderContext profile;
    if (!profile.LoadFromXML(input)) return 0;
    UseProfile(profile);
    TZELEncoderContext copy;
    profile.AssignTo(copy);
    UseProfile(copy);
    const std::filesystem::path saved = WorkFolder() / "saved.xml";
    if (profile.SaveToXML(saved)) {
        TZELEncoderContext reloaded;
        reloaded.LoadFromXML(saved);
    }
    return 0;
}
