// The side file that keeps a media file's timestamp sections ("<member>.zavovo"): beside the
// media, or under the same name in the "zavovo" folder of the common application data when
// the media's folder is not writable. It holds the monotonizer's stream and nothing else.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor {

class TMonotonizer;

std::filesystem::path PrimarySideFile(const std::string& media_name);
std::filesystem::path FallbackSideFile(const std::string& media_name);

// False, with the monotonizer unchanged, when the file is missing or does not load.
bool LoadSideFile(const std::filesystem::path& file, TMonotonizer& monotonizer);
// Replaces the file atomically (missing folders are made); false when it cannot be written.
bool SaveSideFile(const std::filesystem::path& file, const TMonotonizer& monotonizer);

} // namespace pelvor
