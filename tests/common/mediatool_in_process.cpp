// pelvor-mediatool's commands answered in the test process (tools_in_process.h).
#include "tests/common/ffmpeg_repeated_line.h"
#include "tests/common/tools_in_process.h"
#include "tools/mediatool/mediatool_entry.h"

namespace {

const bool kMediaToolRunsInProcess = pelvor::test::RegisterToolInProcess(
    PELVOR_MEDIATOOL, pelvor::test::RunForgettingFFmpegRepeatedLine<pelvor::RunMediaTool>);

} // namespace
