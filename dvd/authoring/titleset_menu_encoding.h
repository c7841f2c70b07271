// The menus of one title set, made once its titles are encoded: the project's template built
// into pages for the title set's chapters and streams, and the pages encoded into the title
// set's menu domain.
#pragma once

#include "dvd/mux/vob_mux_titleset.h"

namespace pelvor {

class TChapter_collection;
class TDVDMux4_titleset;
class TMenuEncodingRun;
class Tinput_titleset;
class Tmenu_Template;
class TV4Menu_Encoder;
class TVideoConverter;

// The template of the title set's project built into `pages` (made ready by PrepareMenuPages)
// as EncodeTitlesetMenus encodes them: the transitions, the chapter menu of `chapters`, the
// audio and subtitle settings menu of the title set's streams and the root menu.
void BuildTitlesetMenuPages(const Tinput_titleset& titleset, TChapter_collection& chapters,
                            TV4Menu_Encoder& pages);

// The menu domain takes the title domain's TV system and resolution. True when
// the menus are written, when the project's template has no page (the title set then has
// none), and when a page cannot be encoded: that is logged as an error and leaves the menu
// domain without pages or VOB file, so that the title set is written with the ready-made menu
// rather than its encoded titles lost; `failed`, when given, is then set, so that whoever
// authors the disc can say the menus are missing. False only when the run is cancelled: the
// Cancel of `converter`, the job the menus follow, cancels the run.
bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_titleset& menu_mux, TChapter_collection& chapters,
                         TVideoConverter* converter = nullptr, bool* failed = nullptr);

// The display mode of menus made from the template for titles of `title_mode`: 16:9 for a
// template of 16:9 pages, so that its pages keep their shape on a 4:3 disc (players
// letterbox them on a 4:3 screen, as they do the disc's 16:9 titles); else the titles' own.
EDVDDisplayMode MenuDisplayMode(const Tmenu_Template& menu_template, EDVDDisplayMode title_mode);

// Makes `menu_mux` the empty pages' domain, in the TV system and resolution of `title_mux` and
// the display mode MenuDisplayMode gives, its VOB file of an earlier run gone; the pages take
// the template's text styles.
void PrepareMenuPages(TV4Menu_Encoder& pages, const Tmenu_Template& menu_template,
                      const TDVDMux4_titleset& title_mux, TDVDMux4_titleset& menu_mux);

// Encodes the run's pages into its menu domain. False, after a log line ("Error while
// encoding DVD menus", or the cancel), when the run fails or is cancelled.
bool RunMenuEncoding(TMenuEncodingRun& run);

} // namespace pelvor
