/*
 * Cuts, joins and resolves path names purely as text: the file system is not asked, so a path need
 * not exist and links are not followed. The functions that take a path apart accept both
 * separators and leave them as written, while the relative and absolute conversions turn them into
 * "/" first.
 */
#include "foundation/path_names.h"

#include <vector>

namespace pelvor {
namespace {

constexpr std::string_view kSeparators = "/\\";

bool IsSeparator(char c) {
    return c == '/' || c == '\\';
}

std::string ToHostSeparators(std::string_view path) {
    std::string host(path);
    for (char& c : host)
        if (c == '\\') c = '/';
    return host;
}

// Position of the dot that starts the file name's extension, or npos.
std::size_t ExtensionDot(std::string_view path) {
    // Whichever comes last decides: in "a.b/c" that is the separator, so the folder's dot is not
    // taken for an extension.
    const std::size_t last = path.find_last_of(".\\/");
    return last != std::string_view::npos && path[last] == '.' ? last : std::string_view::npos;
}

// "/" or "//" (a network name, which a third separator turns back into a plain root).
std::string_view RootPrefix(std::string_view path) {
    if (path.size() >= 2 && IsSeparator(path[0]) && IsSeparator(path[1]) &&
        (path.size() == 2 || !IsSeparator(path[2])))
        return "//";
    if (!path.empty() && IsSeparator(path[0])) return "/";
    return {};
}

} // namespace

std::string IncludeBackslash(std::string_view path) {
    if (path.empty() || IsSeparator(path.back())) return std::string(path);
    return std::string(path) + '/';
}

std::string ExcludeBackslash(std::string_view path) {
    if (path.size() > 1 && IsSeparator(path.back())) path.remove_suffix(1);
    return std::string(path);
}

std::string FileNamePart(std::string_view path) {
    const std::size_t last = path.find_last_of(kSeparators);
    return std::string(last == std::string_view::npos ? path : path.substr(last + 1));
}

std::string FilePathPart(std::string_view path, bool with_delimiter) {
    const std::size_t last = path.find_last_of(kSeparators);
    if (last == std::string_view::npos) return {};
    // True when only separators stand before the last one. For "/f" the search gives 1 against
    // last = 0, so the separator stays; for "/a/f" it gives 1 against 2, and the result is "/a".
    const bool root = path.find_first_not_of(kSeparators) >= last;
    return std::string(path.substr(0, with_delimiter || root ? last + 1 : last));
}

std::string FileExtPart(std::string_view path, bool without_dot) {
    const std::size_t dot = ExtensionDot(path);
    if (dot == std::string_view::npos) return {};
    return std::string(path.substr(without_dot ? dot + 1 : dot));
}

std::string FileNameNoExt(std::string_view path) {
    std::string name = FileNamePart(path);
    const std::size_t dot = name.rfind('.');
    // A name whose only dot comes first is left empty: ".profile" gives "".
    if (dot != std::string::npos) name.resize(dot);
    return name;
}

std::string ChangeFileExtension(std::string_view path, std::string_view extension) {
    const std::size_t dot = ExtensionDot(path);
    // Without an extension `dot` is npos, and substr then takes the whole path.
    return std::string(path.substr(0, dot)) + std::string(extension);
}

std::string RemoveFileExt(std::string_view path) {
    return std::string(path.substr(0, ExtensionDot(path)));
}

std::string MakeRelativePath(std::string_view base, std::string_view path) {
    // The trailing separator makes only whole folder names match: "/a/b" is not taken as the base
    // of "/a/bc/d".
    const std::string host_base = IncludeBackslash(ToHostSeparators(base));
    std::string host_path = ToHostSeparators(path);
    if (!host_base.empty() && host_path.starts_with(host_base))
        host_path.erase(0, host_base.size());
    return host_path;
}

std::string MakeAbsolutePath(std::string_view base, std::string_view path) {
    if (path.empty()) return {};
    const std::string working =
        RootPrefix(path).empty() ? IncludeBackslash(ToHostSeparators(base)) + ToHostSeparators(path)
                                 : ToHostSeparators(path);
    const std::string_view root = RootPrefix(working);
    // The pieces are views into `working`, which must stay unchanged until the result is joined.
    std::vector<std::string_view> pieces;
    std::string_view rest(working);
    while (!rest.empty()) {
        const std::size_t end = std::min(rest.find('/'), rest.size());
        const std::string_view piece = rest.substr(0, end);
        // The last piece has no separator after it, and remove_prefix must not go past the end.
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (piece.empty() || piece == ".") continue;
        // For "a/../../b" the first ".." removes "a" and the second is kept, giving "../b". For
        // "/a/../../b" the second matches no branch and is dropped, giving "/b".
        if (piece != "..") {
            pieces.push_back(piece);
        } else if (!pieces.empty() && pieces.back() != "..") {
            pieces.pop_back();
        } else if (root.empty()) {
            pieces.push_back(piece);
        }
    }
    std::string result(root);
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        if (i > 0) result += '/';
        result += pieces[i];
    }
    // Empty when the pieces of a relative path cancel out, as in "a/..".
    return result;
}

} // namespace pelvor
