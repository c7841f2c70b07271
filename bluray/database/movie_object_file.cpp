/*
 * Reads a movie object file into a list of objects with their commands, and writes such a list
 * back. Both Load forms hand their bytes to LoadFromBytes, which walks the header, the objects and
 * the optional extension in file order. ToBytes writes the same layout in the same order and fills
 * in the length and the extension address once they are known; Save stores its result. The two
 * directions have to stay in step: a field changed in one needs the same change in the other.
 */
#include "bluray/database/movie_object_file.h"

#include "bluray/database/record_cursor.h"
#include "bluray/database/record_writer.h"
#include "bluray/database/stream_bytes.h"

namespace pelvor {

namespace {

constexpr std::size_t kMovieObjectHeaderReservedBytes = 28;
constexpr std::size_t kCommandBytes = 12;
// The terminal info word and the command count before a movie object's commands.
constexpr std::size_t kObjectHeaderBytes = 4;

// The three flags are the top bits of the word: 0xA000 gives ResumeIntentionFlag 1, MenuCallMask 0
// and TitleSearchMask 1. The lower 13 bits are not kept and are written back as 0.
TTerminalInfo TerminalInfoOf(std::uint16_t word) {
    return {static_cast<std::uint8_t>(word >> 15 & 1), static_cast<std::uint8_t>(word >> 14 & 1),
            static_cast<std::uint8_t>(word >> 13 & 1)};
}

std::uint16_t TerminalInfoWord(const TTerminalInfo& info) {
    return static_cast<std::uint16_t>((info.ResumeIntentionFlag & 1u) << 15 |
                                      (info.MenuCallMask & 1u) << 14 |
                                      (info.TitleSearchMask & 1u) << 13);
}

} // namespace

std::uint16_t TMovieObjectBDMV::Load(const std::string& fileName) {
    return LoadHostFile(fileName, kMovieObjectNotFile,
                        [&](const auto& bytes) { return LoadFromBytes(bytes); });
}

std::uint16_t TMovieObjectBDMV::Load(TStream& stream) {
    return LoadStream(stream, [&](const auto& bytes) { return LoadFromBytes(bytes); });
}

std::uint16_t TMovieObjectBDMV::LoadFromBytes(std::span<const std::uint8_t> bytes) {
    THdRecordCursor cursor(bytes);
    TypeIndicator = cursor.ReadString(kHdTypeIndicatorBytes);
    if (!cursor.ok() || TypeIndicator != "MOBJ") return kMovieObjectNotFile;
    TypeIndicator2 = cursor.ReadString(kHdTypeIndicatorBytes);
    ExtensionDataStartAddress = cursor.ReadCardinal();
    cursor.SkipBytes(kMovieObjectHeaderReservedBytes);
    MovieObjectsLength = cursor.ReadCardinal();
    // The length counts from just after its own field. An extension, if there is one, may start at
    // this end or later, but not inside the objects; address 0 means there is none.
    const std::size_t end = cursor.Position() + std::size_t{MovieObjectsLength};
    if (!cursor.ok() || end > bytes.size() ||
        (ExtensionDataStartAddress != 0 && ExtensionDataStartAddress < end))
        return kHdResultOverrun;

    cursor.SkipBytes(4);
    NumberOfMObjs = cursor.ReadWord();
    for (std::size_t i = 0; i < NumberOfMObjs; ++i) {
        // Checked before the object is added, so a count larger than the data supports ends the
        // load without leaving an empty object at the end of the list.
        if (!cursor.Holds(kObjectHeaderBytes)) return kHdResultOverrun;
        TMovieObject& object = MovieObjects.emplace_back();
        object.TerminalInfo = TerminalInfoOf(cursor.ReadWord());
        object.NumberOfNavigationCommands = cursor.ReadWord();
        for (std::size_t c = 0; c < object.NumberOfNavigationCommands; ++c) {
            if (!cursor.Holds(kCommandBytes)) return kHdResultOverrun;
            const std::uint32_t operation = cursor.ReadCardinal();
            const std::uint32_t dst = cursor.ReadCardinal();
            const std::uint32_t src = cursor.ReadCardinal();
            // The collection decodes the three words into fields and operand objects; the words
            // themselves are not stored.
            object.NavigationCommand.AddCommand(operation, dst, src);
        }
    }
    if (!cursor.ok()) return kHdResultOverrun;

    if (ExtensionDataStartAddress == 0) return 0;
    // The address counts from the start of the file, not from the end of the objects.
    cursor.Seek(ExtensionDataStartAddress);
    const std::uint32_t length = cursor.ReadCardinal();
    if (!cursor.ok() || !cursor.Holds(length)) return kHdResultOverrun;
    cursor.ReadBlob(length, ExtensionBlob);
    return 0;
}

std::vector<std::uint8_t> TMovieObjectBDMV::ToBytes() const {
    THdRecordWriter writer;
    writer.WriteFixedString(TypeIndicator, kHdTypeIndicatorBytes);
    writer.WriteFixedString(TypeIndicator2, kHdTypeIndicatorBytes);
    // The address is not known until the objects are written, so its place is held here and
    // patched below.
    const std::size_t extensionAddress = writer.ReserveCardinal();
    writer.WriteZeroBits(8 * kMovieObjectHeaderReservedBytes);
    const std::size_t lengthOffset = writer.ReserveCardinal();
    writer.WriteCardinal(0);
    // Counts come from the lists themselves and not from the fields kept as read, so objects and
    // commands added or removed after a load are counted correctly.
    writer.WriteWord(static_cast<std::uint16_t>(MovieObjects.size()));
    for (const TMovieObject& object : MovieObjects) {
        writer.WriteWord(TerminalInfoWord(object.TerminalInfo));
        writer.WriteWord(static_cast<std::uint16_t>(object.NavigationCommand.Count()));
        for (const TNavigationCommand& command : object.NavigationCommand.Items) {
            writer.WriteCardinal(command.ToLongWord());
            writer.WriteCardinal(command.DstWord());
            writer.WriteCardinal(command.SrcWord());
        }
    }
    // The 4 takes off the length field itself. One object with one command gives 4 zero bytes, 2
    // for the count, 4 for the object header and 12 for the command, so 22.
    writer.PatchCardinal(lengthOffset,
                         static_cast<std::uint32_t>(writer.Position() - lengthOffset - 4));
    // Without extension bytes the address stays 0: a loaded address would point past the end.
    if (!ExtensionBlob.Empty()) {
        writer.PatchCardinal(extensionAddress, static_cast<std::uint32_t>(writer.Position()));
        writer.WriteCardinal(static_cast<std::uint32_t>(ExtensionBlob.Count()));
        writer.WriteBlob(ExtensionBlob);
    }
    return std::vector<std::uint8_t>(writer.Bytes().begin(), writer.Bytes().end());
}

std::uint16_t TMovieObjectBDMV::Save(const std::string& fileName) const {
    return SaveFileBytes(fileName, ToBytes());
}

// The command lists are deep copies, since copying a command rebuilds its operands. The address,
// length and count kept as read stay as they are in the destination; ToBytes does not use them.
void TMovieObjectBDMV::AssignTo(TMovieObjectBDMV& destination) const {
    destination.TypeIndicator = TypeIndicator;
    destination.TypeIndicator2 = TypeIndicator2;
    destination.MovieObjects = MovieObjects;
    destination.ExtensionBlob = ExtensionBlob;
}

} // namespace pelvor
