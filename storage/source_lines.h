// The text forms of a project's source list: one line per source, with an optional
// destination folder inside the image and an optional new name, and the references to files
// inside ISO images ("iso<" image path ">" inner path).
#pragma once

#include <string>
#include <string_view>

namespace pelvor {

// Splits a source line: the text up to "|" only, trimmed; the source is the text before the
// first tab, the destination folder the text up to the second tab, the new name the rest
// (each trimmed). False for an empty line.
bool ParseSourceLine(std::string& Line, std::string& Destination, std::string& NewName);
// True for "iso<" image ">" inner, with both parts trimmed.
bool SplitIsoSourcePath(std::string_view Text, std::string& Image, std::string& Inner);
// A path from the medium's root, "\\" separated: drive letters and UNC hosts are dropped, a
// POSIX path keeps its folders; an empty text for a root or a text of up to 2 characters.
std::string ToMediaRootPath(std::string_view Path);
// The destination root for a file whose source path is preserved below the destination
// folder Dst: as many trailing folders of Src as Dst has levels are kept in front of Dst.
std::string ComposeDestinationPath(std::string_view Src, std::string_view Dst);

} // namespace pelvor
