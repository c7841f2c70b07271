// A title set encoded as one conversion job. Its input lines carry the job's record, which
// only the DVD authoring's converter extension reads back: each source stream goes to the
// output stream of its DVD stream code, made once, and the streams of later positions join
// it as sources.
#pragma once

#include <vector>

#include "media/conversion/video_converter.h"

namespace pelvor {

class TDVDMux4_IfoBuilder;
class Tinput_titleset;

// One line per active, used file ("#pos#file") carrying the record (and the title set's
// sections when it has any), then the other input options. The title set must outlive the
// job. With a folder, whose title domain of the title set's number (its position + 1) the
// titles are written into, the job's successful encode is followed by the title set's
// menus; the folder outlives the job too.
std::vector<TConverterInputLine> TitlesetInputLines(Tinput_titleset& titleset,
                                                    TDVDMux4_IfoBuilder* folder = nullptr);

// The job's video, audio and subtitle lists and a ".vob" output; false, logged, when the
// title set's audio and sub-pictures leave the video no room.
bool FillTitlesetContext(Tinput_titleset& titleset, TZELEncoderContext& context);

// Makes the converter hand title-set inputs to the DVD authoring.
void RegisterDvdConverterAuthoring();

} // namespace pelvor
