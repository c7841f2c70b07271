// The movie object file (MovieObject.bdmv, or MOVIEOBJ.BDM on AVCHD discs): the disc's HDMV
// programs, each a list of navigation commands.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "bluray/database/hd_byte_collection.h"
#include "bluray/database/navigation_command.h"
#include "bluray/database/record_cursor.h"
#include "storage/stream.h"

namespace pelvor {

// Results of TMovieObjectBDMV::Load besides 0 and kHdResultOverrun (21).
inline constexpr std::uint16_t kMovieObjectNotFile = 4; // missing file or no "MOBJ"

class TTerminalInfo {
public:
    std::uint8_t ResumeIntentionFlag = 0;
    std::uint8_t MenuCallMask = 0;
    std::uint8_t TitleSearchMask = 0;
};

class TMovieObject {
public:
    TTerminalInfo TerminalInfo;
    std::uint16_t NumberOfNavigationCommands = 0; // as read
    THDNavigationCommandCollection NavigationCommand;
};

class TMovieObjectBDMV {
public:
    std::string TypeIndicator = "MOBJ";
    std::string TypeIndicator2 = "0200";
    std::uint32_t ExtensionDataStartAddress = 0; // as read
    std::uint32_t MovieObjectsLength = 0;        // as read
    std::uint16_t NumberOfMObjs = 0;             // as read
    std::vector<TMovieObject> MovieObjects;
    THDByteCollection ExtensionBlob; // the extension's bytes after its length

    // 0, kMovieObjectNotFile or kHdResultOverrun; what was read before a stop stays.
    std::uint16_t Load(const std::string& fileName);
    std::uint16_t Load(TStream& stream);
    std::uint16_t LoadFromBytes(std::span<const std::uint8_t> bytes);
    // 0, or kHdResultWriteFailed with an existing file left as it was.
    std::uint16_t Save(const std::string& fileName) const;
    std::vector<std::uint8_t> ToBytes() const;
    // Copies the movie objects, the extension and the type indicators.
    void AssignTo(TMovieObjectBDMV& destination) const;
};

} // namespace pelvor
