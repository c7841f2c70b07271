// Film clips as DVD authoring tools make them, for the tests that author film titles: NTSC
// pictures at 23.976 a second with 3:2 pull-down flags, muxed with AC-3 sound by mplex.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace pelvor::test {

// ffmpeg's input arguments of a tone heard for the first half of each second, `seconds`
// long: its onsets show where the sound lies against the pictures.
std::string GatedTone(const std::string& seconds);

// The commands that make NAME.m2v, mpeg2enc's film of `seconds` at `size` ("720x480"), and
// NAME.mpg, muxed with the gated tone as AC-3, in `folder`.
std::vector<std::string> FilmCommands(const std::filesystem::path& folder, const std::string& name,
                                      const std::string& size, int seconds);

// The folder of film.m2v and film.mpg, 32 s of film at 352x480: long enough for the title
// analysis to list it, and made once per build tree for every disc that authors such a title,
// as mpeg2enc spends about 20 s of processor time on it.
const std::filesystem::path& ListedFilmClip();

} // namespace pelvor::test
