/*
 * Walks the play positions of a title set in order, and the files within each, and adds them all
 * to one multimedia file.
 */
#include "dvd/authoring/titleset_media_file.h"

#include <algorithm>

#include "dvd/authoring/input_titleset.h"
#include "foundation/text_helpers.h"
#include "media/input/input_file_cluster.h"

namespace pelvor {

int AddTitlesetFiles(const Tinput_titleset& titleset, TFFmpegInputFileCluster& main,
                     const std::vector<std::string>& options) {
    TOptionLines shared = options;
    // Drops a line only when the whole of it is one of these words, in any letter case; a line
    // with a value after the name stays.
    std::erase_if(shared, [](const std::string& line) {
        const std::string upper = AsciiUpperCase(line);
        return upper == "PROTOTYPE" || upper == "TINPUT_TITLESET";
    });
    const Tinput_files& files = titleset.FileSet();
    int total = 0;
    for (int pos = 0; pos < files.pos_count(); ++pos)
        for (int i = 0; i < files.Getav_file_count_at_pos(pos); ++i) {
            const TBase_av_file& file = *files.Getav_file_at_pos(pos, i);
            TOptionLines own = shared;
            SetOption(own, "prototype", file.file_name);
            std::shared_ptr<TFFmpegInputFile> added;
            total += main.Add_file(file.file_name, file.Queue_Pos(), added);
            // The addition may leave no file behind, and then there is nothing to give the options
            // to.
            if (added) added->set_options(own);
        }
    return total;
}

} // namespace pelvor
