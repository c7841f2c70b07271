// pelvor-imagetool: writes a folder as a disc image, and lists an image, with the system's
// own image code; one command a file (write_command.h, list_command.h).
#include <string>
#include <string_view>
#include <vector>

#include "imagetool_entry.h"
#include "list_command.h"
#include "tools/common/tool_usage.h"
#include "write_command.h"

using namespace pelvor;

namespace {

struct ImageToolCommand {
    const char* name;
    int (*run)(const std::vector<std::string>& args);
};

constexpr ImageToolCommand kImageToolCommands[] = {
    {"write", RunWrite},
    {"list", RunList},
};

constexpr const char* kUsage =
    "usage: pelvor-imagetool write [--udf 1.02|1.50|2.00|2.01|2.50|2.60] [--split] "
    "[--volume-id ID] OUT.iso SRC_DIR\n"
    "       pelvor-imagetool list [--no-digest] IMAGE\n";

} // namespace

int pelvor::RunImageTool(int argc, char** argv) {
    if (AsksForHelp(argc, argv)) return PrintToolUsage(kUsage, true);
    if (argc >= 2)
        for (const ImageToolCommand& command : kImageToolCommands)
            if (std::string_view(argv[1]) == command.name) {
                const int status = command.run(std::vector<std::string>(argv + 2, argv + argc));
                if (status != kToolUsageError) return status;
            }
    return PrintToolUsage(kUsage, false);
}
