// The DVD-Video title demuxer: the first program chain of a title set (or a title of the
// source-DVD model handed over in the open request) played as one continuous stream, read
// VOBU by VOBU through the NAV packs, with packet times on the chain's own timeline.
#pragma once

namespace pelvor {

// Hands the demuxer to media's "DVD" row; call once at start-up, before opening media.
void RegisterDvdDemuxer();

} // namespace pelvor
