// A fuzz target's scratch folder: one per process, made at first use under the system's
// temporary folder and removed with everything in it when the process ends, so neither a
// fuzzing run nor the replay test leaves files behind.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace pelvor::fuzz {

class TFuzzWorkFolder {
public:
    // `name` tells the targets' folders apart ("pelvor-fuzz-<name>-XXXXXX").
    explicit TFuzzWorkFolder(const char* name) {
        std::string pattern = (std::filesystem::temp_directory_path() /
                               ("pelvor-fuzz-" + std::string(name) + "-XXXXXX"))
                                  .string();
        if (mkdtemp(pattern.data())) path_ = pattern;
    }
    ~TFuzzWorkFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TFuzzWorkFolder(const TFuzzWorkFolder&) = delete;
    TFuzzWorkFolder& operator=(const TFuzzWorkFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

} // namespace pelvor::fuzz
