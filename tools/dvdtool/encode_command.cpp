// pelvor-dvdtool encode [--ntsc] [--wide] [--audio FORMAT] [--target-mb N] OUT.vob TITLE: the title
// set plan would make of TITLE, its video rate chosen for N megabytes, encoded into OUT.vob as one
// conversion job. Prints "encoded OUT video_rate R" once written.
#include "encode_command.h"

#include <cstdio>
#include <string>

#include "dvd/authoring/input_titleset.h"
#include "dvd/authoring/titleset_conversion.h"
#include "foundation/stderr_log.h"
#include "plan_command.h"

namespace pelvor {

int RunEncode(int argc, char** argv) {
    Tinput_titlesets titles;
    const int read = ReadPlanTitles(argc, argv, 1, titles);
    if (read <= 0 || argc - read != 2) return read < 0 ? 1 : 2;
    const std::string output = argv[read];
    Tinput_titleset& set = *titles.GetSegment(0);

    const TStderrLog log;
    RegisterDvdConverterAuthoring();
    TZELEncoderContext context;
    if (!FillTitlesetContext(set, context)) return 1;
    TOptionLines outputOptions;
    set.fill_output_options(outputOptions);
    outputOptions.push_back("output_filename=" + output);
    TVideoConverter converter;
    if (set.Chapters().count() > 0)
        converter.set_chapters(
            std::shared_ptr<IEncoderChapters>(std::shared_ptr<void>(), &set.Chapters()));
    if (!converter.Init(TitlesetInputLines(set), outputOptions, context) || !converter.Encode()) {
        std::fprintf(stderr, "%s was not encoded\n", output.c_str());
        return 1;
    }
    std::printf("encoded %s video_rate %d\n", converter.OutputFilePath().c_str(),
                set.output_video_bitrate());
    return 0;
}

} // namespace pelvor
