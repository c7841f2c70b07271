// A title-set domain laid out by hand, the way the muxer records it, so that every sector
// and time of the tables built from it is known.
#pragma once

#include <cstdint>
#include <memory>

#include "dvd/mux/vob_mux_titleset.h"

namespace pelvor::dvd_test {

constexpr std::int64_t kHalfSecond = 45000;

// A domain built VOBU by VOBU: each VOBU lasts half a second and takes `sectors` sectors,
// in the cell opened last.
class Domain {
    std::unique_ptr<TDVDMux4_titleset> owned_; // none when the domain belongs to a builder

public:
    explicit Domain(bool pal = true)
        : owned_(std::make_unique<TDVDMux4_titleset>()), titleset(*owned_) {
        titleset.SetPal(pal);
    }
    explicit Domain(TDVDMux4_titleset& target) : titleset(target) {}

    TDVDMux4_Cell& AddCell(std::uint16_t vob_id, std::uint8_t cell_id, int chapter) {
        TDVDMux4_Vob* vob = titleset.Getvob(vob_id);
        if (!vob) vob = &titleset.add_vob(vob_id, next_start_);
        cell_ = &vob->add_cell(cell_id, chapter);
        return *cell_;
    }
    void AddVobus(int count, std::uint32_t sectors = 10) {
        for (int i = 0; i < count; ++i) {
            TDVDMux4_Vobu& v = titleset.add_vobu();
            const TDVDMux4_Vob& vob = cell_->vob();
            v.vobu_spt = vob.relative_time(next_start_);
            v.vobu_ept = v.vobu_spt + kHalfSecond;
            v.sector_size = sectors;
            v.chapter_id = cell_->chapter();
            cell_->update_vobu(v);
            next_start_ += kHalfSecond;
        }
    }

    TDVDMux4_titleset& titleset;

private:
    TDVDMux4_Cell* cell_ = nullptr;
    std::int64_t next_start_ = 0;
};

} // namespace pelvor::dvd_test
