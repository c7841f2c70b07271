// The side file that keeps a media file's timestamp sections ("<member>.zavovo"): beside the
// media, or under the same name in the "zavovo" folder of the common application data when
// the media's folder is not writable. It is a cache: it holds the monotonizer's stream, the
// stamp of the media it measured and of the rules it measured by, so that a file of the same
// size in the media's place, or the same file under other rules, is measured again.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "foundation/source_stamp.h"

namespace pelvor {

class TMonotonizer;

std::filesystem::path PrimarySideFile(const std::string& media_name);
std::filesystem::path FallbackSideFile(const std::string& media_name);

// False, with the monotonizer unchanged, when the file is missing, does not load, or was
// measured from another media than `media` (another file of the name, or this one since
// changed) or by other rules.
bool LoadSideFile(const std::filesystem::path& file, const TSourceStamp& media,
                  TMonotonizer& monotonizer);
// Replaces the file atomically (missing folders are made): the monotonizer's stream, then
// the stamp of the media it was `measured` from. False when it cannot be written.
bool SaveSideFile(const std::filesystem::path& file, const TMonotonizer& monotonizer,
                  const TSourceStamp& measured);

} // namespace pelvor
