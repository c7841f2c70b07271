// How every reader of a disc (the source-DVD model, the title demuxer, the application's check
// of a folder's title files) reads an information file, so that none of them takes a damaged
// IFO for the disc's word.
#pragma once

#include <memory>
#include <string>

#include "dvd/ifo/ifo.h"
#include "dvd/ifo/video_ts_folder.h"

namespace pelvor {

// The most title sets a disc holds (VTS_01 ... VTS_99).
inline constexpr int kMaxDvdTitleSets = 99;

// Loads the named information file of a folder (VIDEO_TS.IFO or VTS_nn_0.IFO, or a backup
// named as such), or its backup when the file is missing, not good or not of its name's kind
// (a title set's, or a manager naming 1 to 99 title sets), as players do. The log warns
// which file a backup stood in for, and names a title set that neither copy gives (its
// titles are lost). Answers the name of the file read, empty when neither was good.
std::string ReadInformationFile(TIfo& Ifo, const std::shared_ptr<const IVideoTsFolder>& Folder,
                                const std::string& Name);

// The same in two steps, for probes, which may run more than once before a reader opens the
// file and says what it read: the read without a word in the log, and what the log says of a
// read of Name that answered Read.
std::string ReadInformationFileQuietly(TIfo& Ifo,
                                       const std::shared_ptr<const IVideoTsFolder>& Folder,
                                       const std::string& Name);
void LogInformationFileRead(const std::string& Name, const std::string& Read);

} // namespace pelvor
