// Fonts attached to a media file (TrueType attachment streams) join the subtitle library as
// memory fonts, so text subtitles that name them render with them.
#pragma once

extern "C" {
#include <libavformat/avformat.h>
}

#include <string>

namespace pelvor {

// The name an attached font is registered under: the stream's "filename" metadata, else
// "internal_font_#<stream index>.ttf".
std::string AttachedFontName(const AVStream& stream);

// Registers every TrueType attachment of the opened file; answers how many were given.
int RegisterAttachedFonts(const AVFormatContext& context);

} // namespace pelvor
