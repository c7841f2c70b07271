// The menu pages of one title set, built from a template: for each kind of menu as many
// copies of the template's pages as it takes to offer every chapter, title, audio and
// subtitle stream, their entries numbered across the pages and filled in, the user's
// customisations applied, and what has no purpose on a page (a next-page button on the
// last page, a link to a menu that was not built...) removed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dvd/menu/menu_customizers.h"
#include "dvd/menu/menu_template.h"

namespace pelvor {

class TDVDMux4_titleset;
class TMMStream_base;

class TV4Menu_Encoder : public TMenu_Scenes {
public:
    TV4Menu_Encoder();
    ~TV4Menu_Encoder() override;

    // Text styles of the pages: the pages' own graphics find them by name.
    TTypeSettingList& TypeSettings() { return FStyleHolder->TypeSettings; }
    // Copied into the previews of the pages: the button highlights and links drawn in.
    bool Stt_Preview() const { return FStt_Preview; }
    void SetStt_Preview(bool value) { FStt_Preview = value; }
    // Bit n for direction n (left, up, right, down).
    std::uint8_t nav_preview() const { return Fnav_preview; }
    void Setnav_preview(std::uint8_t value) { Fnav_preview = value; }
    // Shown by chapter and title thumbnails the user replaced without naming a file.
    const std::string& default_video() const { return Fdefault_video; }
    void Setdefault_video(std::string value) { Fdefault_video = std::move(value); }
    // Drop root-page links to menus that were not built.
    bool Remove_unused_entries() const { return Fremove_unused_entries; }
    void SetRemove_unused_entries(bool value) { Fremove_unused_entries = value; }
    // The title set the menus are for (borrowed); none builds as title set 1.
    TDVDMux4_titleset* mux() const { return Fmux; }
    void Setmux(TDVDMux4_titleset* value) { Fmux = value; }
    // The title set number every built page carries.
    std::int32_t titleset_index() const;
    // The state of the run that encodes the pages: menu program chains are numbered from
    // Starting_PGC, Current_PGC is the next free number.
    std::uint16_t Starting_PGC() const { return FStarting_PGC; }
    void SetStarting_PGC(std::uint16_t value) { FStarting_PGC = FCurrent_PGC = value; }
    std::uint16_t Current_PGC() const { return FCurrent_PGC; }
    void SetCurrent_PGC(std::uint16_t value) { FCurrent_PGC = value; }
    TMenu_Scene* Current_Scene() const { return FCurrent_Scene; }
    void SetCurrent_Scene(TMenu_Scene* value) { FCurrent_Scene = value; }
    std::int64_t generated_duration() const { return Fgenerated_duration; }
    // A run is encoding the pages: a second run is refused meanwhile.
    bool Building_menu() const { return Fbuilding_menu; }
    void SetBuilding_menu(bool value) { Fbuilding_menu = value; }
    TMMStream_base* MainVideoStream() const { return FMainVideoStream; }
    void SetMainVideoStream(TMMStream_base* value) { FMainVideoStream = value; }

    // Every page gone, program chains numbered from 1 again.
    void Clear();

    // Each answers whether it built a page. `SnapList` holds the title set's
    // customisations; `Chapters` and `Titles` hold chapter customisations (one per chapter
    // or title, in order); the bullets one label per audio or subtitle output stream.
    bool BuildTransition(const Tmenu_Template& aTemplate);
    bool BuildChapterMenu(const Tmenu_Template& aTemplate, const TMenu_Customizers& SnapList,
                          TMenu_Customizers& Chapters);
    bool BuildAudioSttMenu(const Tmenu_Template& aTemplate, const TMenu_Customizers& SnapList,
                           const std::vector<std::string>* Audio_bullets,
                           const std::vector<std::string>* Subtitle_bullets, bool Force_generate);
    // Built last: its links to chapter and settings menus depend on those pages.
    bool BuildRootMenu(const Tmenu_Template& aTemplate, const TMenu_Customizers& SnapList,
                       bool NoTitleMenu);
    bool BuildTitleMenu(const Tmenu_Template& aTemplate, const TMenu_Customizers& SnapList,
                        const TMenu_Customizers& Titles);

private:
    struct TSeries;
    struct TPageContext;

    explicit TV4Menu_Encoder(std::unique_ptr<Tmenu_Template> style_holder);
    TMenu_Scene& AddPage(const Tmenu_Template& aTemplate, const TMenu_Scene& source);
    void AddSeries(const Tmenu_Template& aTemplate, TSeries& series);
    void FinishSeries(TSeries& series, TPageContext context);
    void FinishPage(TMenu_Scene& page, const TPageContext& context);
    void MapAudioBullets(TMenu_Scene& page, const TMenu_Customizers& SnapList) const;

    // The pages find their text styles and template folder through this template, which
    // holds no page.
    std::unique_ptr<Tmenu_Template> FStyleHolder;
    TMenu_Scene* FCurrent_Scene = nullptr;
    bool FStt_Preview = false;
    TDVDMux4_titleset* Fmux = nullptr;
    std::uint16_t FCurrent_PGC = 1;
    std::uint16_t FStarting_PGC = 1;
    std::int64_t Fgenerated_duration = 0;
    bool Fremove_unused_entries = true;
    std::uint8_t Fnav_preview = 0;
    std::string Fdefault_video;
    bool Fbuilding_menu = false;
    TMMStream_base* FMainVideoStream = nullptr;
};

} // namespace pelvor
