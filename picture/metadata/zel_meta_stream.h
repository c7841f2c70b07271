// The program's own rating and comment of a picture, kept beside the picture's bytes in an
// extended attribute of the file ("user." and the metadata stream's name, normally
// "user.ZelSummaryInformation"), holding the record's XML text in UTF-8. Rewrites of the
// picture carry the attribute over (ReplacePictureFile).
#pragma once

#include <string>

namespace pelvor {

class TZELMetaData;

// The attribute that holds the stream of that name.
std::string MetaStreamAttributeName(const std::string& stream_name);

class TZELMetaStream {
public:
    explicit TZELMetaStream(std::string FileName) : FFileName(std::move(FileName)) {}

    // Writes the record's rating and comment beside the picture. False, with a log line,
    // when the file is missing or its file system keeps no user attributes.
    bool update(const TZELMetaData& MetaData);
    // Reads them back; without the attribute, or with a text that does not parse, the record
    // keeps its values. False when there was nothing to read.
    bool load(TZELMetaData& MetaData);

private:
    std::string FFileName;
};

} // namespace pelvor
