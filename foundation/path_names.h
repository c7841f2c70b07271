// Text operations on path names. Host paths are POSIX paths: "/" is the separator, and "\"
// is read as one too, since folder names written in the system's own texts and in stored
// project files use it. Results use "/". There are no drive letters: ":" is an ordinary
// character of a name.
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// The text with a trailing separator; an empty text stays empty.
std::string IncludeBackslash(std::string_view path);
// The text without one trailing separator; the root "/" stays.
std::string ExcludeBackslash(std::string_view path);

// The text after the last separator (all of it when there is none).
std::string FileNamePart(std::string_view path);
// The text before the last separator (empty when there is none), or up to and including it
// with `with_delimiter`. The root keeps its separator: "/f" gives "/".
std::string FilePathPart(std::string_view path, bool with_delimiter);
// The extension of the file name: from its last ".", without the dot when asked; empty when
// the name has no ".".
std::string FileExtPart(std::string_view path, bool without_dot = false);
// FileNamePart without its extension.
std::string FileNameNoExt(std::string_view path);
// The path with its extension replaced by `extension` (which carries its own dot), or with
// `extension` appended when the file name has none.
std::string ChangeFileExtension(std::string_view path, std::string_view extension);
// The path without the extension of its file name; empty when the whole text starts with the
// dot it would cut at.
std::string RemoveFileExt(std::string_view path);

// `path` relative to the folder `base` when it lies below it, else `path` itself.
// Compared as the file system does: with regard to case.
std::string MakeRelativePath(std::string_view base, std::string_view path);
// `path` resolved against the folder `base` unless it is absolute; "." pieces dropped and
// each ".." removing the piece before it. ".." never climbs above the root of an absolute
// path, and stays in front of a relative one it cannot shorten. A leading "//" (a network
// name) is kept. Empty for an empty `path`.
std::string MakeAbsolutePath(std::string_view base, std::string_view path);

// The same two conversions under the names the translation and sibling-program code use.
inline std::string PathMakeRelative(std::string_view base, std::string_view path) {
    return MakeRelativePath(base, path);
}
inline std::string PathMakeAbsolute(std::string_view base, std::string_view path) {
    return MakeAbsolutePath(base, path);
}

} // namespace pelvor
