// The menus of one title set, made once its titles are encoded: the project's template built
// into pages for the title set's chapters and streams, and the pages encoded into the title
// set's menu domain.
#pragma once

namespace pelvor {

class TChapter_collection;
class TDVDMux4_titleset;
class TMenuEncodingRun;
class Tinput_titleset;
class Tmenu_Template;
class TV4Menu_Encoder;

// The menu domain takes the title domain's TV system, display mode and resolution. True when
// the menus are written, or when the project's template has no page (the title set then has
// none). False, after a log line, when a page cannot be encoded or the run is cancelled; the
// menu domain then holds no page and its VOB file is gone.
bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_titleset& menu_mux, TChapter_collection& chapters);

// Makes `menu_mux` the empty pages' domain, in the TV system, display mode and resolution of
// `title_mux`, its VOB file of an earlier run gone; the pages take the template's text styles.
void PrepareMenuPages(TV4Menu_Encoder& pages, const Tmenu_Template& menu_template,
                      const TDVDMux4_titleset& title_mux, TDVDMux4_titleset& menu_mux);

// Encodes the run's pages into its menu domain. False, after a log line ("Error while
// encoding DVD menus", or the cancel), when the run fails or is cancelled.
bool RunMenuEncoding(TMenuEncodingRun& run);

} // namespace pelvor
