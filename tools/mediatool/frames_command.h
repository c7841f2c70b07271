#pragma once

namespace pelvor {

// pelvor-mediatool frames FILE: cuts a raw MPEG audio, AC-3/E-AC-3 or DTS file with the
// parser its first frame selects and prints one line per frame: byte offset, size, sample
// rate, channels, bit rate. 0, or 1 with a message when the file cannot be read or holds
// none of those.
int PrintAudioFrames(const char* path);

} // namespace pelvor
