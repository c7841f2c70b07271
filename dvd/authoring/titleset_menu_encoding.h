// The menus of one title set, made once its titles are encoded: the project's template built
// into pages for the title set's chapters and streams, and the pages encoded into the title
// set's menu domain.
#pragma once

namespace pelvor {

class TChapter_collection;
class TDVDMux4_titleset;
class Tinput_titleset;
class TVideoConverter;

// The menu domain takes the title domain's TV system, display mode and resolution. True when
// the menus are written, or when the project's template has no page (the title set then has
// none). False, after a log line, when a page cannot be encoded or the run is cancelled; the
// menu domain then holds no page and its VOB file is gone. The Cancel of `converter`, the job
// the menus follow, cancels the run.
bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_titleset& menu_mux, TChapter_collection& chapters,
                         TVideoConverter* converter = nullptr);

} // namespace pelvor
