// How one menu page is encoded for a DVD menu domain: the output streams of its player's
// streams (MPEG-2 video, AC-3 sound, the button sub-picture) with their options, and one cell
// per part of the page.
#pragma once

#include "media/encoding/option_lines.h"

namespace pelvor {

class IEncoderChapters;
class TChapter_collection;
class TDVDMux4_titleset;
class TMMEncoder;
class TMMStream_base;
class TMenu_Scene;
class TV4Menu_Player;

// The sub-picture frame of every TV system is the full DVD width.
inline constexpr int kMenuSubpictureWidth = 720;

// The video options of a page encoded for the domain: its frame, rates, GOP and aspect.
TOptionLines MenuPageVideoOptions(const TDVDMux4_titleset& mux);

// One chapter per part the page has, at the part's start, carrying the cell it becomes in the
// page's VOB (Base_VobID): the cells count the parts as the page's chains address them.
void AddMenuPageCells(TChapter_collection& cells, const TMenu_Scene& page);

// An output stream of `encoder` for every stream the opened player announces; answers the
// video one (null when the player has no video). The sub-picture is coded in the domain's
// palette, which must hold the page's colours.
TMMStream_base* AddMenuPageStreams(TMMEncoder& encoder, TV4Menu_Player& player,
                                   const TDVDMux4_titleset& mux);

} // namespace pelvor
