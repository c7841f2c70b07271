// pelvor-dvdtool's commands answered in the test process (tools_in_process.h).
#include "tests/common/ffmpeg_repeated_line.h"
#include "tests/common/tools_in_process.h"
#include "tools/dvdtool/dvdtool_entry.h"

namespace {

const bool kDvdToolRunsInProcess = pelvor::test::RegisterToolInProcess(
    PELVOR_DVDTOOL, pelvor::test::RunForgettingFFmpegRepeatedLine<pelvor::RunDvdTool>);

} // namespace
