// The menus of one title set, made once its titles are encoded: the project's template built
// into pages for the title set's chapters and streams, and the pages encoded into the menu
// domain of the same number in the title set's folder.
#pragma once

namespace pelvor {

class TChapter_collection;
class TDVDMux4_IfoBuilder;
class TDVDMux4_titleset;
class Tinput_titleset;

// True when the menus are written, or when the project's template has no page (the title set
// then has none). False, after a log line, when a page cannot be built or encoded or the run
// is cancelled; the menu domain then holds no page and its VOB file is gone.
bool EncodeTitlesetMenus(const Tinput_titleset& titleset, const TDVDMux4_titleset& title_mux,
                         TDVDMux4_IfoBuilder& folder, TChapter_collection& chapters);

} // namespace pelvor
