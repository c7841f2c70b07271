// CUE sheets of single-file data images (BIN/CUE): the one BINARY data file a sheet names in
// its own folder, and the data tracks it lays over that file. Only data tracks are taken:
// MODE1/2048 (the file holds user data alone), MODE1/2352 and MODE2/2352 (raw sectors).
//
// Every sheet is untrusted: the data file is looked up by the last component of its name in
// the sheet's folder only, every track must start inside the data file and after the track
// before it, and times are read as numbers in range.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace pelvor {

// A malformed sheet; the text is the reason ("CUE error: ...").
class ECueSheetError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct TCueSheet {
    std::string DataFile;           // host path of the data file, in the sheet's folder
    std::int32_t SectorSize = 2048; // 2048 (MODE1/2048) or 2352 (raw sectors)
    bool Mode2 = false;             // the tracks are MODE2/2352 (form 1 data)
    bool Cooked = false;            // the data file holds 2048-byte sectors
    // The first sector of each track (its INDEX 01), then the data file's sector count.
    std::vector<std::uint32_t> Slices;

    // Where the 2048 bytes of user data lie in each sector of the data file: after the sync
    // pattern and header of a mode 1 sector, after the sub-header too in mode 2 form 1.
    std::int32_t UserDataOffset() const;
};

// The size of the regular file at a host path; nothing when there is none.
using TCueDataFileSize = std::function<std::optional<std::uint64_t>(const std::string& Path)>;

// The keyword of the sheet's track mode, as a sheet writes it ("MODE1/2352").
std::string_view CueTrackModeName(const TCueSheet& Sheet);

// True for a name whose extension is ".cue", in any case.
bool IsCueSheetName(std::string_view Path);

// Reads a sheet's text (UTF-8, with or without a byte-order mark, any line ends, keywords in
// any case) whose data file is looked up in SheetFolder through SizeOf. False when the text
// has no FILE line or no track; raises ECueSheetError when it is malformed.
bool DecodeCueSheet(std::string_view Text, const std::string& SheetFolder,
                    const TCueDataFileSize& SizeOf, TCueSheet& Sheet);

// The same over a sheet file; false also for a missing or empty one.
bool ReadCueSheet(const std::string& SheetPath, TCueSheet& Sheet);

} // namespace pelvor
