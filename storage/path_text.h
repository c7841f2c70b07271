// Path texts of the system and the one conversion between them and host paths.
//
// Two kinds of path text meet in the storage code:
// - image paths: paths inside a disc image or a project, separated by "\" ("\VIDEO_TS\X.VOB",
//   and image references "iso<" host path ">" "\" inner path), as the project list file and
//   stored image references spell them;
// - host paths: native POSIX paths of files on this computer, separated by "/".
// A text is an image path when it begins with "iso<" or holds a "\" and no "/"; every other
// text is a host path. The helpers below split and join each text at its own delimiter, and
// ImagePathToHost / HostPathToImage are the only places where one kind becomes the other.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace pelvor {

inline constexpr char kImagePathDelimiter = '\\';
inline constexpr char kHostPathDelimiter = '/';

bool IsImagePath(std::string_view text);
// "\" for an image path, "/" for a host path.
char PathDelimiterOf(std::string_view text);

// The folder part, up to and including the last delimiter (empty when there is none).
std::string ExtractFilePath(std::string_view text);
// The part after the last delimiter.
std::string ExtractFileName(std::string_view text);
// The extension of the file-name part, with its dot (empty when there is none).
std::string ExtractFileExt(std::string_view text);
// The text with the extension of its file-name part replaced by `ext` (which carries its dot).
std::string ChangeFileExt(std::string_view text, std::string_view ext);
// Appends the text's delimiter when the text is not empty and does not end with one.
std::string IncludeTrailingPathDelimiter(std::string_view text);
std::string ExcludeTrailingPathDelimiter(std::string_view text);
// Folder and name joined with the folder's delimiter.
std::string JoinPath(std::string_view folder, std::string_view name);
// The rest of `path` when it begins with `base` (compared without regard to ASCII case, base
// taken with a trailing delimiter); otherwise `path` unchanged.
std::string RelativeToFolder(std::string_view base, std::string_view path);
// True for a text that names its file from a root: "/...", "\..." or an image reference.
bool IsAbsolutePathText(std::string_view text);
// True when `text` begins with `prefix`, ignoring ASCII case.
bool StartsWithNoCase(std::string_view text, std::string_view prefix);

// An image path as a host path relative to some host folder: "\VIDEO_TS\X.VOB" becomes
// "VIDEO_TS/X.VOB". Used where files of an image land on the host.
std::filesystem::path ImagePathToHost(std::string_view imagePath);
// A relative host path as an image path: "VIDEO_TS/X.VOB" becomes "VIDEO_TS\X.VOB".
std::string HostPathToImage(const std::filesystem::path& hostPath);

} // namespace pelvor
