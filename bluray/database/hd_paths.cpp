/*
 * Derives the paths of a disc's files from one another by text alone; just the IsClipInf tests
 * open or read anything. The MemberKind rows hold the folder and extensions that the helpers work
 * from. MoveMember turns one member path into another, MemberFromIndex builds one beside an index
 * file, and MemberInSource chooses between that and a path inside an image. Outside an image, the
 * short or long extension follows the naming of the path passed in.
 */
#include "bluray/database/hd_paths.h"

#include <array>
#include <cstdint>

#include "foundation/host_file_lookup.h"
#include "foundation/text_helpers.h"
#include "foundation/unicode_text.h"
#include "storage/path_text.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

namespace {

// Where a kind of member file lies below the BDMV folder and its two extensions.
struct MemberKind {
    std::string_view folder; // components separated by "\"
    std::string_view shortExtension;
    std::string_view longExtension;
};

constexpr MemberKind kPlaylist{"PLAYLIST", "MPL", "mpls"};
constexpr MemberKind kClipInf{"CLIPINF", "CPI", "clpi"};
constexpr MemberKind kStream{"STREAM", "MTS", "m2ts"};
// This folder lies inside STREAM, so its paths contain the stream marker too. Converting one with
// kStream as the source would leave "SSIF" in the result.
constexpr MemberKind kSsif{"STREAM\\SSIF", "SSF", "ssif"};

std::string UpperExtension(std::string_view path) {
    return Utf8UpperCase(ExtractFileExt(path));
}

// Both sides are upper-cased because the table mixes "MPL" with "mpls". The extension is passed
// without its dot.
bool HasUpperExtension(std::string_view path, std::string_view extension) {
    return UpperExtension(path) == "." + Utf8UpperCase(extension);
}

// The kind's folder with `delimiter` between its components.
std::string FolderOf(const MemberKind& kind, char delimiter) {
    std::string folder(kind.folder);
    for (char& c : folder)
        if (c == kImagePathDelimiter) c = delimiter;
    return folder;
}

// "<d>FOLDER<d>" of a kind, in the delimiter of `path`.
std::string FolderMarker(std::string_view path, const MemberKind& kind) {
    // The delimiters on both sides limit the match to a whole folder name: "/STREAM/" does not
    // match in "/MYSTREAM/".
    const char d = PathDelimiterOf(path);
    return d + FolderOf(kind, d) + d;
}

std::string ReplaceFolder(std::string_view path, const MemberKind& from, const MemberKind& to) {
    return ReplaceAll(path, FolderMarker(path, from), FolderMarker(path, to), kReplaceIgnoreCase);
}

// A member path to another kind: the 8.3 extension of `to` when the path has the 8.3 one of
// `from`, else its long extension.
std::string MoveMember(std::string_view path, const MemberKind& from, const MemberKind& to) {
    // "/BDMV/CLIPINF/00001.clpi" becomes "/BDMV/STREAM/00001.m2ts", and a name ending in ".CPI"
    // gets ".MTS". An extension of neither kind is replaced by the long one.
    const std::string extension(HasUpperExtension(path, from.shortExtension) ? to.shortExtension
                                                                             : to.longExtension);
    return ChangeFileExt(ReplaceFolder(path, from, to), "." + extension);
}

std::string MemberFromIndex(std::string_view indexPath, std::string_view name,
                            const MemberKind& kind) {
    // The folder keeps its trailing delimiter, so the member folder can be appended directly.
    // "/d/BDMV/index.bdmv" with "00001" and kPlaylist gives "/d/BDMV/PLAYLIST/00001.mpls".
    const std::string folder = ExtractFilePath(indexPath);
    const char d = PathDelimiterOf(indexPath);
    const std::string_view extension =
        HasUpperExtension(indexPath, "BDM") ? kind.shortExtension : kind.longExtension;
    return folder + FolderOf(kind, d) + d + std::string(name) + "." + std::string(extension);
}

std::string MemberInSource(std::string_view sourcePath, std::string_view name,
                           std::string_view extension, const MemberKind& kind) {
    // Outside an image the caller's extension is ignored and the index file's naming decides.
    if (!HasUpperExtension(sourcePath, "ISO")) return MemberFromIndex(sourcePath, name, kind);
    // The path starts at the image's root and does not contain sourcePath; kind.folder already
    // uses the image delimiter. The extension is expected without a dot, which is added here.
    return "\\BDMV\\" + std::string(kind.folder) + "\\" + std::string(name) + "." +
           std::string(extension);
}

bool IsClipInfHeader(std::span<const std::uint8_t> bytes) {
    static constexpr std::string_view kMark = "HDMV";
    // The length is checked first because the loops below index all eight bytes.
    if (bytes.size() < 8) return false;
    for (std::size_t i = 0; i < kMark.size(); ++i)
        if (bytes[i] != static_cast<std::uint8_t>(kMark[i])) return false;
    for (std::size_t i = kMark.size(); i < 8; ++i)
        if (bytes[i] < '0' || bytes[i] > '9') return false;
    return true;
}

} // namespace

std::string IndexFilePathForExt(std::string_view path, std::string_view extension) {
    const TextMatch bdmv = Utf8FindIgnoringCase(path, "BDMV");
    if (bdmv.position == std::string_view::npos) return {};
    // The folder keeps its spelling: "/d/bdmv/STREAM/00001.m2ts" leads to "/d/bdmv/index.bdmv".
    const std::string folder(path.substr(0, bdmv.position + bdmv.length));
    // Four characters include the dot, so ".MTS" selects the 8.3 name and ".m2ts", with five, the
    // long one.
    return folder + PathDelimiterOf(path) + (extension.size() == 4 ? "INDEX.BDM" : "index.bdmv");
}

std::string IndexFilePathOf(std::string_view path) {
    return IndexFilePathForExt(path, UpperExtension(path));
}

std::string ClipInfPathToStreamPath(std::string_view clipInfPath) {
    return MoveMember(clipInfPath, kClipInf, kStream);
}

std::string StreamPathToClipInfPath(std::string_view streamPath) {
    return MoveMember(streamPath, kStream, kClipInf);
}

std::string StreamPathToSsifPath(std::string_view streamPath) {
    return MoveMember(streamPath, kStream, kSsif);
}

// Only the stereoscopic extensions change; a file of any other extension keeps it.
std::string SsifPathToClipInfPath(std::string_view ssifPath) {
    // MoveMember would force the long extension on a file of another kind, so the folder is
    // replaced separately here. "/BDMV/STREAM/SSIF/00001.ssif" becomes "/BDMV/CLIPINF/00001.clpi".
    const std::string moved = ReplaceFolder(ssifPath, kSsif, kClipInf);
    if (HasUpperExtension(ssifPath, kSsif.shortExtension))
        return ChangeFileExt(moved, "." + std::string(kClipInf.shortExtension));
    if (HasUpperExtension(ssifPath, kSsif.longExtension))
        return ChangeFileExt(moved, "." + std::string(kClipInf.longExtension));
    return moved;
}

std::string PlaylistPathToClipInfPath(std::string_view playlistPath, std::string_view clipName) {
    const std::string_view extension = HasUpperExtension(playlistPath, kPlaylist.shortExtension)
                                           ? kClipInf.shortExtension
                                           : kClipInf.longExtension;
    // The playlist's own file name is cut off and the clip's takes its place:
    // "/BDMV/PLAYLIST/00800.mpls" with "00001" gives "/BDMV/CLIPINF/00001.clpi".
    return ExtractFilePath(ReplaceFolder(playlistPath, kPlaylist, kClipInf)) +
           std::string(clipName) + "." + std::string(extension);
}

std::string PlaylistPathFromIndex(std::string_view indexPath, std::string_view name) {
    return MemberFromIndex(indexPath, name, kPlaylist);
}

std::string ClipInfPathFromIndex(std::string_view indexPath, std::string_view name) {
    return MemberFromIndex(indexPath, name, kClipInf);
}

std::string StreamPathFromIndex(std::string_view indexPath, std::string_view name) {
    return MemberFromIndex(indexPath, name, kStream);
}

std::string SsifPathFromIndex(std::string_view indexPath, std::string_view name) {
    return MemberFromIndex(indexPath, name, kSsif);
}

std::string PlaylistPathInSource(std::string_view sourcePath, std::string_view name,
                                 std::string_view extension) {
    return MemberInSource(sourcePath, name, extension, kPlaylist);
}

std::string ClipInfPathInSource(std::string_view sourcePath, std::string_view name,
                                std::string_view extension) {
    return MemberInSource(sourcePath, name, extension, kClipInf);
}

std::string StreamPathInSource(std::string_view sourcePath, std::string_view name,
                               std::string_view extension) {
    return MemberInSource(sourcePath, name, extension, kStream);
}

std::string SsifPathInSource(std::string_view sourcePath, std::string_view name,
                             std::string_view extension) {
    return MemberInSource(sourcePath, name, extension, kSsif);
}

bool IsClipInfFile(std::string_view path) {
    const std::string found = FindHostPathIgnoringCase(path);
    if (found.empty()) return false;
    const std::unique_ptr<TZelFileStream> stream = TZelFileStream::Create_to_read(found);
    // A stream that could not be created or opened answers false, like a file with the wrong
    // header; the tests must stay in this order, since the later ones use the stream.
    return stream && stream->Opened() && IsClipInfStream(*stream);
}

bool IsClipInfStream(TStream& stream) {
    std::array<std::uint8_t, 8> header{};
    // A stream with fewer than 8 bytes left fails on the count, before the header is looked at.
    return stream.Read(header.data(), header.size()) == 8 && IsClipInfHeader(header);
}

} // namespace pelvor
