// Answers of peers that only read files (ffprobe's records, ffmpeg's frame hashes printed to
// standard output), kept in the build tree under a digest of the peer, its command and the bytes
// it reads: tests in several shards and executables asking the same of the same bytes start the
// peer once. Such an answer follows from the peer, its arguments and the bytes alone, so a kept
// one is what a fresh run prints; another peer (a package installed or upgraded, another one
// first on PATH) or other bytes key afresh, and a miss runs the peer.
#pragma once

#include <nettle/sha2.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace pelvor::test {

class AnswerDigest {
public:
    AnswerDigest() { sha256_init(&context_); }
    void Add(const std::string& text) {
        sha256_update(&context_, text.size(), reinterpret_cast<const std::uint8_t*>(text.data()));
    }
    // Adds the file's bytes, or a mark that it could not be read.
    void AddFile(const std::filesystem::path& file) {
        std::ifstream in(file, std::ios::binary);
        if (!in) return Add("\nunreadable\n");
        std::array<char, 1 << 16> buffer;
        while (in.read(buffer.data(), buffer.size()) || in.gcount() > 0)
            sha256_update(&context_, std::size_t(in.gcount()),
                          reinterpret_cast<const std::uint8_t*>(buffer.data()));
    }
    std::string Hex() {
        std::array<std::uint8_t, SHA256_DIGEST_SIZE> digest;
        sha256_digest(&context_, digest.size(), digest.data());
        static const char kHexDigits[] = "0123456789abcdef";
        std::string hex;
        for (const std::uint8_t byte : digest) {
            hex += kHexDigits[byte >> 4];
            hex += kHexDigits[byte & 15];
        }
        return hex;
    }

private:
    sha256_ctx context_;
};

// What tells one installed peer from another: the program PATH finds first, its size and time,
// and the time of the package database, which every package installed or upgraded (the
// peer's libraries among them) touches.
inline std::string PeerIdentity(const std::string& program) {
    std::ostringstream identity;
    const auto stamp = [&identity](const std::string& path) {
        struct stat status {};
        if (stat(path.c_str(), &status) != 0) return false;
        identity << path << ' ' << status.st_size << ' ' << status.st_mtim.tv_sec << '.'
                 << status.st_mtim.tv_nsec << '\n';
        return true;
    };
    const char* path = std::getenv("PATH");
    std::istringstream folders(path ? path : "");
    for (std::string folder; std::getline(folders, folder, ':');)
        if (access((folder + "/" + program).c_str(), X_OK) == 0 && stamp(folder + "/" + program))
            break;
    stamp("/var/lib/dpkg/status");
    return identity.str();
}

// The output of `run()` (a `Result`-like record: `Status`, `Output`) for `command`, a read-only
// question to the peer `program` about the regular files `inputs` (named in the command by
// their paths): kept from an earlier run where the same peer was asked the same of the same
// bytes. Only a run that succeeded (status 0) is kept, written under another name and renamed,
// so readers never see a part.
template <typename Run>
std::string KeptPeerAnswer(const std::string& program, std::string command,
                           const std::vector<std::filesystem::path>& inputs, Run run) {
    // Only a regular file's bytes stand for what the peer reads (not a folder's, nor a pipe's,
    // nor what the peer makes of a text that names no file, such as a filter graph).
    for (const std::filesystem::path& input : inputs)
        if (std::error_code unnamed; !std::filesystem::is_regular_file(input, unnamed))
            return run().Output;
    AnswerDigest digest;
    digest.Add(PeerIdentity(program));
    for (std::size_t i = 0; i < inputs.size(); ++i) {
        // The paths differ from folder to folder; the key holds the bytes in their place.
        const std::string path = inputs[i].string();
        const std::string mark = "<input " + std::to_string(i) + ">";
        for (auto at = command.find(path); at != std::string::npos; at = command.find(path, at))
            command.replace(at, path.size(), mark);
        digest.Add("\n" + mark + "\n");
        digest.AddFile(inputs[i]);
    }
    digest.Add("\n" + command);
    const std::filesystem::path folder =
        std::filesystem::path(PELVOR_BINARY_DIR) / "tests" / "peer-answers";
    const std::filesystem::path kept = folder / digest.Hex();
    if (std::ifstream in{kept, std::ios::binary})
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    auto result = run();
    if (result.Status != 0) return std::move(result.Output);
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    const std::filesystem::path part = kept.string() + "." + std::to_string(getpid());
    std::ofstream out(part, std::ios::binary);
    out << result.Output;
    out.close();
    if (out) std::filesystem::rename(part, kept, ignored);
    std::filesystem::remove(part, ignored);
    return std::move(result.Output);
}

} // namespace pelvor::test
