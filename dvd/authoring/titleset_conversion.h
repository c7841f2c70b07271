// A title set encoded as one conversion job. Its input lines carry the job's record, which
// only the DVD authoring's converter extension reads back: each source stream goes to the
// output stream of its DVD stream code, made once, and the streams of later positions join
// it as sources.
#pragma once

#include <vector>

#include "media/conversion/video_converter.h"

namespace pelvor {

class Tinput_titleset;
class TDVDMux4_titleset;

// One line per active, used file ("#pos#file") carrying the record (and the title set's
// sections when it has any), then the other input options. With a title domain the encode
// is muxed into it, its VOB files written in the domain's folder, instead of going to the
// job's output file; with a menu domain too, the successful encode is followed by the title
// set's menus in it, and `menus_failed`, when given, is set when they could not be made (the
// title set then keeps the ready-made menu). The title set, the domains and the flag must
// outlive the job.
std::vector<TConverterInputLine> TitlesetInputLines(Tinput_titleset& titleset,
                                                    TDVDMux4_titleset* domain = nullptr,
                                                    TDVDMux4_titleset* menu_domain = nullptr,
                                                    bool* menus_failed = nullptr);

// The job's video, audio and subtitle lists and a ".vob" output; false, logged, when the
// title set's audio and sub-pictures leave the video no room.
bool FillTitlesetContext(Tinput_titleset& titleset, TZELEncoderContext& context);

// Makes the converter hand title-set inputs to the DVD authoring.
void RegisterDvdConverterAuthoring();

} // namespace pelvor
