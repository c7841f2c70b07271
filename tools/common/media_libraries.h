// What a tool sets up before a command reads media files, as the application does at start: the
// FFmpeg libraries with our own demuxers, parsers and decoders, and the DVD demuxer and disc-title
// adapter that let a title of a disc be read as a file.
#pragma once

namespace pelvor {

void StartMediaLibraries();

} // namespace pelvor
