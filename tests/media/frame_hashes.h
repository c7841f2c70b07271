// MD5s of decoded pictures, comparable with the hash column of ffmpeg's framemd5 output.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace pelvor {
struct TZelPictureBase;
}

namespace pelvor::test {

std::string Md5(const std::vector<std::uint8_t>& bytes);
// The picture's planes packed as framemd5 hashes them.
std::string PictureMd5(const TZelPictureBase& picture);
// The hash column of `ffmpeg <arguments> -f framemd5 -`.
std::vector<std::string> PeerHashes(const std::string& arguments);

} // namespace pelvor::test
