/*
 * Turns a cue sheet for one binary data file into a list of sector boundaries within that file.
 * ReadCueSheet loads the text and hands DecodeCueSheet a callback that gives a file's size.
 * DecodeCueSheet finds the FILE line, takes the mode and INDEX 01 of each track after it, and at
 * the end checks the starts against the data file's size. A false result means there was no sheet
 * to use; a sheet that is wrong or unsupported throws ECueSheetError.
 */
#include "storage/cue_sheet.h"

#include <algorithm>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <limits>

#include "foundation/format.h"
#include "foundation/log.h"
#include "foundation/path_names.h"
#include "foundation/property_value_text.h"
#include "foundation/text_helpers.h"

namespace pelvor {
namespace {

// A sheet of 99 tracks with every optional line is a few kilobytes: anything far larger is
// not a sheet, and is not read into memory.
constexpr std::uintmax_t kMaxCueSheetBytes = 1 << 20;

// Left in the text, it would hide a FILE keyword on the first line.
constexpr std::string_view kUtf8ByteOrderMark = "\xEF\xBB\xBF";

// Keyword is in upper case because it is searched for in an upper-cased line. SectorSize and Mode2
// together identify an entry, which lets CueTrackModeName get back to the keyword.
struct TCueTrackMode {
    std::string_view Keyword;
    std::int32_t SectorSize;
    bool Mode2;
};

constexpr TCueTrackMode kCueTrackModes[] = {
    {"MODE1/2352", 2352, false},
    {"MODE1/2048", 2048, false},
    {"MODE2/2352", 2352, true},
};

// Frames of the minute:second:frame times of a sheet.
constexpr std::uint32_t kCueFramesPerSecond = 75;
constexpr std::uint32_t kCueSecondsPerMinute = 60;

// The sheet's lines, each trimmed; CR LF, CR and LF all end a line.
std::vector<std::string_view> CueLines(std::string_view text) {
    if (text.starts_with(kUtf8ByteOrderMark)) text.remove_prefix(kUtf8ByteOrderMark.size());
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        const std::size_t end = text.find_first_of("\r\n");
        lines.push_back(TrimBlanks(text.substr(0, end)));
        if (end == std::string_view::npos) break;
        // CR LF must count as one line end. Taken as two, it would put an empty line after each
        // line, and FindIndex01, which looks only at the next few lines, could miss INDEX 01.
        const std::size_t next = text.compare(end, 2, "\r\n") == 0 ? end + 2 : end + 1;
        text.remove_prefix(next);
    }
    return lines;
}

// The keyword has to be given in upper case. A line shorter than the keyword does not match.
bool StartsWithKeyword(std::string_view line, std::string_view keyword) {
    return AsciiUpperCase(line.substr(0, keyword.size())) == keyword;
}

// The data file of a FILE line: its name (quoted, or everything before the type word) reduced
// to the last component, in the sheet's folder. The type must be BINARY.
std::string DataFileOf(std::string_view line, const std::string& sheetFolder) {
    const std::string_view rest = TrimBlanks(line.substr(std::string_view("FILE").size()));
    std::string_view name, type;
    if (rest.starts_with('"')) {
        // Without a closing quote the type stays empty, and the check below throws.
        const std::size_t close = rest.find('"', 1);
        name = rest.substr(1, close == std::string_view::npos ? close : close - 1);
        if (close != std::string_view::npos) type = TrimBlanks(rest.substr(close + 1));
    } else if (const std::size_t blank = rest.find_last_of(" \t");
               blank != std::string_view::npos) {
        // Splitting at the last blank lets an unquoted name contain blanks: in "my disc.bin
        // BINARY" the name is "my disc.bin".
        name = TrimBlanks(rest.substr(0, blank));
        type = rest.substr(blank + 1);
    }
    if (AsciiUpperCase(type) != "BINARY")
        throw ECueSheetError("CUE error: support only BINARY file type");
    return IncludeBackslash(sheetFolder) + FileNamePart(name);
}

// Looks for the keyword anywhere in the line, so the track number is not examined.
const TCueTrackMode& TrackModeOf(std::string_view upperLine) {
    for (const TCueTrackMode& mode : kCueTrackModes)
        if (upperLine.find(mode.Keyword) != std::string_view::npos) return mode;
    throw ECueSheetError(
        "CUE error: only MODE1/2352, MODE1/2048 or MODE2/2352 data tracks allowed");
}

// A number of at most `digits` decimal digits below `limit`.
std::optional<std::uint32_t> TimeField(std::string_view text, std::size_t digits,
                                       std::uint32_t limit) {
    std::uint32_t value = 0;
    if (text.empty() || text.size() > digits) return std::nullopt;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up, so "1x" fails, and from_chars accepts no sign for an
    // unsigned value. With a limit of 75, "74" passes and "75" does not.
    if (error != std::errc() || end != text.data() + text.size() || value >= limit)
        return std::nullopt;
    return value;
}

// The sector of "INDEX 01 mm:ss:ff".
std::uint32_t IndexSector(std::string_view line) {
    const std::string_view time = TrimBlanks(line.substr(std::string_view("INDEX 01").size()));
    const std::size_t first = time.find(':');
    const std::size_t second = first == std::string_view::npos ? first : time.find(':', first + 1);
    if (second != std::string_view::npos) {
        const auto minutes = TimeField(time.substr(0, first), 4, 10000);
        const auto seconds =
            TimeField(time.substr(first + 1, second - first - 1), 2, kCueSecondsPerMinute);
        const auto frames = TimeField(time.substr(second + 1), 2, kCueFramesPerSecond);
        // 00:02:10 gives (0 * 60 + 2) * 75 + 10 = 160. The largest time accepted, 9999:59:74, is
        // 44,999,999 and fits in 32 bits.
        if (minutes && seconds && frames)
            return (*minutes * kCueSecondsPerMinute + *seconds) * kCueFramesPerSecond + *frames;
    }
    throw ECueSheetError(SafeFormat("CUE error: Can't read the time of \"%s\"", line));
}

// The line of the track's INDEX 01: the line after the track (after its FLAGS line, when it
// has one), or the line after that.
std::size_t FindIndex01(const std::vector<std::string_view>& lines, std::size_t track) {
    std::size_t next = track + 1;
    if (next < lines.size() && StartsWithKeyword(lines[next], "FLAGS")) ++next;
    // The second candidate leaves room for one line such as INDEX 00. With two other lines in
    // between, the sheet is refused.
    for (const std::size_t candidate : {next, next + 1})
        if (candidate < lines.size() && StartsWithKeyword(lines[candidate], "INDEX 01"))
            return candidate;
    throw ECueSheetError("CUE error: Can't find INDEX 01 in current track");
}

// The first track sets the mode and later ones must match it, because the sheet keeps a single
// sector size for the whole data file.
void TakeTrackMode(const TCueTrackMode& mode, bool first, TCueSheet& sheet) {
    if (first) {
        sheet.SectorSize = mode.SectorSize;
        sheet.Mode2 = mode.Mode2;
        return;
    }
    if (mode.SectorSize != sheet.SectorSize)
        throw ECueSheetError("CUE error: Can't mix sector size between tracks");
    if (mode.Mode2 != sheet.Mode2)
        throw ECueSheetError("CUE error: Can't mix between MODE1 and MODE2 tracks");
}

// Every track starts inside the data file, after the one before it. A data file that ends
// with part of a sector has that part left out.
std::uint32_t DataFileSectors(const TCueSheet& sheet, std::uint64_t bytes) {
    // SectorSize is not zero here, as DecodeCueSheet calls this only after a track has set it.
    // With 2352-byte sectors, 2,352,100 bytes give 1000 sectors and 100 bytes left over.
    const std::uint64_t sectors = bytes / static_cast<std::uint64_t>(sheet.SectorSize);
    if (sectors > std::numeric_limits<std::uint32_t>::max())
        throw ECueSheetError(SafeFormat("CUE error: \"%s\" is too large", sheet.DataFile));
    if (const std::uint64_t partial = bytes % static_cast<std::uint64_t>(sheet.SectorSize))
        AddLogFmt(LK_WARNING,
                  "CUE sheet: the last %d bytes of \"%s\" are not a whole sector and are left out",
                  static_cast<std::int64_t>(partial), sheet.DataFile);
    // Starts that rise strictly and stay below the sector count leave every track, the last
    // included, at least one sector long.
    for (std::size_t i = 0; i < sheet.Slices.size(); ++i) {
        if (sheet.Slices[i] >= sectors)
            throw ECueSheetError(SafeFormat("CUE error: Track %d starts beyond the end of \"%s\"",
                                            static_cast<std::int64_t>(i + 1), sheet.DataFile));
        if (i > 0 && sheet.Slices[i] <= sheet.Slices[i - 1])
            throw ECueSheetError(
                SafeFormat("CUE error: Track %d does not start after the track before it",
                           static_cast<std::int64_t>(i + 1)));
    }
    return static_cast<std::uint32_t>(sectors);
}

} // namespace

std::int32_t TCueSheet::UserDataOffset() const {
    if (SectorSize == 2048) return 0;
    // A raw sector begins with 12 sync bytes and a 4-byte header, which makes 16; Mode 2 adds an
    // 8-byte subheader, which makes 24.
    return Mode2 ? 24 : 16;
}

// Empty when the sheet's sector size and mode match no entry of the table.
std::string_view CueTrackModeName(const TCueSheet& sheet) {
    for (const TCueTrackMode& mode : kCueTrackModes)
        if (mode.SectorSize == sheet.SectorSize && mode.Mode2 == sheet.Mode2) return mode.Keyword;
    return {};
}

bool IsCueSheetName(std::string_view path) {
    return AsciiUpperCase(FileExtPart(path)) == ".CUE";
}

// Returns false when there is no FILE line or no track after it; lines before FILE are ignored.
// The sheet is cleared first, but a throw can leave it partly filled.
bool DecodeCueSheet(std::string_view text, const std::string& sheetFolder,
                    const TCueDataFileSize& sizeOf, TCueSheet& sheet) {
    sheet = TCueSheet{};
    const std::vector<std::string_view> lines = CueLines(text);
    const auto fileLine = std::find_if(lines.begin(), lines.end(), [](std::string_view line) {
        return StartsWithKeyword(line, "FILE");
    });
    if (fileLine == lines.end()) return false;
    sheet.DataFile = DataFileOf(*fileLine, sheetFolder);
    const std::optional<std::uint64_t> dataBytes = sizeOf(sheet.DataFile);
    if (!dataBytes)
        throw ECueSheetError(SafeFormat("CUE error: File \"%s\" doesn't exist", sheet.DataFile));

    for (auto i = static_cast<std::size_t>(fileLine - lines.begin()) + 1; i < lines.size(); ++i) {
        const std::string upper = AsciiUpperCase(lines[i]);
        if (upper.starts_with("FILE"))
            throw ECueSheetError("CUE error: Only one binary file allowed");
        if (!upper.starts_with("TRACK")) continue;
        TakeTrackMode(TrackModeOf(upper), sheet.Slices.empty(), sheet);
        // Moves the loop on to the INDEX 01 line, so the search for the next track continues after
        // it.
        i = FindIndex01(lines, i);
        sheet.Slices.push_back(IndexSector(lines[i]));
    }
    if (sheet.Slices.empty()) return false;
    sheet.Cooked = sheet.SectorSize == 2048;
    // The end of the file becomes the last entry, so track i runs from Slices[i] to Slices[i + 1]:
    // starts 0 and 600 in a file of 1000 sectors give 0, 600, 1000. The check runs before the
    // entry is added, since it refuses a start equal to the sector count.
    sheet.Slices.push_back(DataFileSectors(sheet, *dataBytes));
    return true;
}

bool ReadCueSheet(const std::string& sheetPath, TCueSheet& sheet) {
    // Cleared here as well, because the early returns below do not reach DecodeCueSheet.
    sheet = TCueSheet{};
    std::error_code error;
    const std::uintmax_t size = std::filesystem::file_size(sheetPath, error);
    if (error || size == 0) return false;
    if (size > kMaxCueSheetBytes)
        throw ECueSheetError(SafeFormat("CUE error: \"%s\" is too large", sheetPath));
    // Binary mode leaves the line ends as they are; CueLines handles each kind.
    std::ifstream in(sheetPath, std::ios::binary);
    if (!in) return false;
    const std::string text{std::istreambuf_iterator<char>(in), {}};
    // An empty result makes DecodeCueSheet report the data file as missing. A folder, or a file
    // whose size cannot be read, counts as missing too.
    const TCueDataFileSize sizeOf = [](const std::string& path) -> std::optional<std::uint64_t> {
        std::error_code failed;
        if (!std::filesystem::is_regular_file(path, failed)) return std::nullopt;
        const std::uintmax_t bytes = std::filesystem::file_size(path, failed);
        if (failed) return std::nullopt;
        return bytes;
    };
    return DecodeCueSheet(text, FilePathPart(sheetPath, false), sizeOf, sheet);
}

} // namespace pelvor
