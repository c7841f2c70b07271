// pelvor-mediatool convert [--chapters T,T,...] [--chapters-every S] PROFILE IN OUT: converts
// IN into OUT as one conversion job and prints the file written (OUT, or a free name beside
// it); chapters start at the seconds listed and every S seconds of IN (Matroska, MP4 and
// DVD outputs keep them), else IN's own are kept. PROFILE is an option text
// ("ar=44100,sample_fmt=s16,ac=2,codec=CODEC_ID_MP3,ab=192000,threads=1", the audio options
// of a profile for OUT's extension; lists for other media types follow ";" after their
// type: "video:codec=mpeg2video,b=6000000;audio:codec=ac3") or the name of a saved custom
// profile.
#pragma once

#include <string>
#include <vector>

namespace pelvor {

// Answers the exit status: 0, 1 when the conversion fails, 2 for wrong arguments.
int RunConvert(const std::vector<std::string>& args);

} // namespace pelvor
