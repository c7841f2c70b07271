/*
 * Copies a host folder into an image tree: AddFolderToTree lists one folder, examines its entries
 * and calls itself for subfolders with the tree node just added. An error stops the whole walk,
 * and entries added before it stay in the tree.
 */
#include "storage/simple_folder_walk.h"

#include <sys/stat.h>
#include <vector>

#include "storage/image_tree.h"

namespace pelvor {
namespace {

TFindData FindDataOf(const std::filesystem::path& path, const struct stat& st) {
    TFindData fd;
    fd.Attributes = S_ISDIR(st.st_mode) ? kFileAttributeDirectory : 0;
    fd.LastWriteTime = UnixTimeToDateTime(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
    fd.LastAccessTime = UnixTimeToDateTime(st.st_atim.tv_sec, st.st_atim.tv_nsec);
    // The write time stands in, as the POSIX fields of struct stat hold no creation time.
    fd.CreationTime = fd.LastWriteTime;
    fd.Size = S_ISREG(st.st_mode) ? st.st_size : 0;
    fd.FileName = path.filename().string();
    return fd;
}

} // namespace

bool AddFolderToTree(TDirEntry& dir, const std::filesystem::path& folder, std::string& error) {
    std::error_code code;
    std::vector<std::filesystem::path> entries;
    // The names are collected before any descent, so this folder is closed again before the
    // recursion goes deeper.
    for (std::filesystem::directory_iterator it(folder, code), end; !code && it != end;
         it.increment(code))
        entries.push_back(it->path());
    if (code) {
        error = "cannot read folder " + folder.string() + ": " + code.message();
        return false;
    }
    for (const std::filesystem::path& path : entries) {
        struct stat st {};
        // lstat describes a link itself, so links, like devices and sockets, match neither branch
        // below and are left out without an error.
        if (lstat(path.c_str(), &st) != 0) {
            error = "cannot examine " + path.string();
            return false;
        }
        if (S_ISDIR(st.st_mode)) {
            if (!AddFolderToTree(dir.AddDir(FindDataOf(path, st)), path, error)) return false;
        } else if (S_ISREG(st.st_mode)) {
            dir.AddFile(path.string(), FindDataOf(path, st));
        }
    }
    return true;
}

} // namespace pelvor
