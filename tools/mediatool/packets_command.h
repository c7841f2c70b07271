#pragma once

namespace pelvor {

// pelvor-mediatool packets FILE: opens FILE as a demux source and prints "demuxer=NAME",
// then one line per packet: "stream, dts, pts, duration, size, key, md5" with times in
// seconds ("N/A" when the packet has none), key "K" or "_" and the payload's MD5.
// pelvor-mediatool demux FILE: reads every packet without decoding and prints the demuxer's
// name, the packet count and the payload bytes. 0, or 1 with a message when FILE cannot be
// opened or a read fails.
int PrintPackets(const char* path, bool each_packet);

} // namespace pelvor
