// JPEG files for the metadata tests: small pictures made by ImageMagick and cjpeg, metadata
// written by exiftool and exiv2, and what those peers read back. A missing peer fails the
// test that needs it.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/byte_order.h"
#include "picture/metadata/jpeg_segments.h"
#include "tests/common/peer_tools.h"
#include "tests/common/scratch_folder.h"

namespace pelvor::test {

inline TJpegBytes ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return TJpegBytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

inline void WriteBytes(const std::filesystem::path& file, const TJpegBytes& bytes) {
    std::ofstream(file, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Applies `write` to the file's bytes and stores the result; false, with the file untouched,
// when the writer refuses.
template <typename Write> bool RewriteJpeg(const std::filesystem::path& file, Write write) {
    TJpegBytes jpeg = ReadBytes(file);
    if (!write(jpeg)) return false;
    WriteBytes(file, jpeg);
    return true;
}

inline TJpegBytes BytesOf(std::string_view text) {
    return TJpegBytes(text.begin(), text.end());
}

// One segment of a JPEG built in memory.
struct TestSegment {
    std::uint8_t marker;
    TJpegBytes payload;
};

// SOI, the segments, a start of scan with two bytes of data and EOI.
inline TJpegBytes JpegFromSegments(std::initializer_list<TestSegment> segments) {
    TJpegBytes jpeg = {0xFF, 0xD8};
    for (const TestSegment& segment : segments) {
        const TJpegBytes bytes = *EncodeJpegSegment(segment.marker, segment.payload);
        jpeg.insert(jpeg.end(), bytes.begin(), bytes.end());
    }
    const TJpegBytes scan = {0xFF, 0xDA, 0x00, 0x02, 0x12, 0x34, 0xFF, 0xD9};
    jpeg.insert(jpeg.end(), scan.begin(), scan.end());
    return jpeg;
}

// The markers of the segments before the scan, in file order.
inline std::vector<std::uint8_t> MarkersOf(const TJpegBytes& jpeg) {
    std::vector<std::uint8_t> markers;
    for (const TJpegSegment& segment : ListJpegSegments(jpeg))
        markers.push_back(segment.marker);
    return markers;
}

// Runs a peer; a failure (or a missing peer) fails the test and answers the output.
inline std::string RunPeerOrFail(const std::string& command) {
    const Result result = RunPeer(command);
    EXPECT_EQ(result.Status, 0) << command << "\n" << result.Output;
    return result.Output;
}

// A peer's standard output alone (its warnings do not mix into values); a failure fails the
// test.
inline std::string CapturePeerOutput(const std::string& command) {
    std::string output;
    FILE* pipe = popen(("LC_ALL=C.UTF-8 " + command + " 2>/dev/null").c_str(), "r");
    if (!pipe) {
        ADD_FAILURE() << "cannot run " << command;
        return output;
    }
    char buffer[65536];
    for (std::size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        output.append(buffer, n);
    const int status = pclose(pipe);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    return output;
}

class JpegMetadataPeers : public ::testing::Test {
protected:
    // Runs a peer; a failure (or a missing peer) fails the test and answers the output.
    std::string Run(const std::string& command) { return RunPeerOrFail(command); }

    // A 64x48 picture from cjpeg: SOI, JFIF APP0, DQT, SOF, DHT, SOS.
    std::filesystem::path PlainJpeg(const std::string& name) {
        const auto ppm = scratch / (name + ".ppm");
        const auto jpeg = scratch / name;
        Run("convert -size 64x48 gradient:red-blue " + Quote(ppm));
        Run("cjpeg -quality 90 -outfile " + Quote(jpeg) + " " + Quote(ppm));
        return jpeg;
    }

    // A picture written by ImageMagick itself.
    std::filesystem::path ConvertJpeg(const std::string& name, const std::string& options = {}) {
        const auto jpeg = scratch / name;
        Run("convert -size 64x48 plasma:fractal -seed 3 " + options + " " + Quote(jpeg));
        return jpeg;
    }

    // A peer's standard output alone (its warnings do not mix into values); a failure fails
    // the test.
    std::string Capture(const std::string& command) { return CapturePeerOutput(command); }

    void Exiftool(const std::filesystem::path& file, const std::string& arguments) {
        Run("exiftool -q -overwrite_original " + arguments + " " + Quote(file));
    }
    void Exiv2(const std::filesystem::path& file, const std::string& arguments) {
        Run("exiv2 " + arguments + " " + Quote(file));
    }

    // One tag as `exiftool -j -n` gives it, list items joined with "|"; empty when missing.
    std::string ExiftoolValue(const std::filesystem::path& file, const std::string& tag) {
        std::string value = Capture("exiftool -n -s3 -sep '|' -" + tag + " " + Quote(file));
        while (!value.empty() && (value.back() == '\n' || value.back() == '\r'))
            value.pop_back();
        return value;
    }

    // What exiv2 prints for a key (`exiv2 -pa`), values of repeated keys joined with "|".
    std::string Exiv2Value(const std::filesystem::path& file, const std::string& key) {
        const std::string output = Capture("exiv2 -q -Pv -K " + key + " " + Quote(file));
        std::string joined;
        std::istringstream lines(output);
        for (std::string line; std::getline(lines, line);)
            joined += (joined.empty() ? "" : "|") + line;
        return joined;
    }

    std::string ExiftoolIccProfile(const std::filesystem::path& file) {
        return Capture("exiftool -b -icc_profile " + Quote(file));
    }

    // The decoded pixels and a check of the whole file's structure.
    std::string Pixels(const std::filesystem::path& file) {
        return Capture("djpeg -ppm " + Quote(file));
    }
    void ExpectIntactJpeg(const std::filesystem::path& file) { Run("jpeginfo -c " + Quote(file)); }

    ScratchFolder scratch;
};

} // namespace pelvor::test
