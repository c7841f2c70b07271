// A one-line description of the running operating system, for the log's header.
#pragma once

#include <filesystem>
#include <string>

namespace pelvor::platform {

// The distribution's name from an os-release file: PRETTY_NAME, else NAME and VERSION, else
// empty when the file is missing or names nothing.
std::string DistributionName(const std::filesystem::path& os_release);

// "<distribution> (<kernel> <release> <machine>)", e.g.
// "Debian GNU/Linux 12 (bookworm) (Linux 6.1.0-18-amd64 x86_64)"; the distribution comes from
// /etc/os-release (or /usr/lib/os-release) and is left out when neither names one.
std::string DescribeOperatingSystem();
std::string DescribeOperatingSystem(const std::filesystem::path& os_release);

} // namespace pelvor::platform
