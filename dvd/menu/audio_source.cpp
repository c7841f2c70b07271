#include "dvd/menu/audio_source.h"

namespace pelvor {

TMenu_Scene* Taudio_source::parent_video_scene() const {
    const auto* sources = static_cast<const Taudio_sources*>(Collection());
    return sources ? sources->Owner_Scene : nullptr;
}

const PropertyTable& Taudio_source::Table() {
    using A = Taudio_source;
    static const PropertyTable table(
        "Taudio_source",
        {
            Prop("src_stream_index", &A::src_stream_index, &A::Setsrc_stream_index, -1),
            Prop("src_start_time", &A::src_start_time, &A::Setsrc_start_time),
            Prop("mixes", &A::mixes),
        },
        &TLoadable_element::Table());
    return table;
}

const PropertyTable& Taudio_sources::Table() {
    static const PropertyTable table("Taudio_sources", {});
    return table;
}

} // namespace pelvor
