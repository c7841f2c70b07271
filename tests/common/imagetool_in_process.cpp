// pelvor-imagetool's commands answered in the test process (tools_in_process.h).
#include "tests/common/tools_in_process.h"
#include "tools/imagetool/imagetool_entry.h"

namespace {

const bool kImageToolRunsInProcess =
    pelvor::test::RegisterToolInProcess(PELVOR_IMAGETOOL, pelvor::RunImageTool);

} // namespace
