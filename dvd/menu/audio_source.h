// A page's audio track, with the gain and speed keys of its mix.
#pragma once

#include <cstdint>

#include "dvd/menu/loadable_element.h"
#include "dvd/menu/menu_animation.h"

namespace pelvor {

class Taudio_source : public TLoadable_element {
public:
    // -1: the first audio stream of the source.
    std::int32_t src_stream_index() const { return Fsrc_stream_index; }
    void Setsrc_stream_index(std::int32_t value) { Fsrc_stream_index = value; }
    double src_start_time() const { return Fsrc_start_time; }
    void Setsrc_start_time(double value) { Fsrc_start_time = value; }

    TScene_audio_processings mixes{this};

    bool Valid() const override { return !value().empty(); }
    TMenu_Scene* parent_video_scene() const override;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();

private:
    std::int32_t Fsrc_stream_index = -1;
    double Fsrc_start_time = 0;
};

class Taudio_sources : public TGenericCollection<Taudio_source> {
public:
    explicit Taudio_sources(TMenu_Scene* owner = nullptr) : Owner_Scene(owner) {}
    TMenu_Scene* const Owner_Scene;

    const PropertyTable& PublishedProperties() const override { return Table(); }
    static const PropertyTable& Table();
};

} // namespace pelvor
