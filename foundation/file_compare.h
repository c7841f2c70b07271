// Byte-wise comparison of two files.
#pragma once

#include <filesystem>

namespace pelvor {

enum class FileComparison {
    Same = 0,           // equal size and content
    FirstIsPrefix = 1,  // the first file is shorter and the second begins with it
    SecondIsPrefix = 2, // the second file is shorter and the first begins with it
    Different = 3,      // the contents differ, or either file does not exist
};

// Compares the content of two regular files. A file that exists but cannot be opened or
// read raises std::filesystem::filesystem_error.
FileComparison CompareFiles(const std::filesystem::path& a, const std::filesystem::path& b);

} // namespace pelvor
