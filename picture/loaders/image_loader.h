// The picture loader contract: how a picture file becomes a TBitmap32 and a metadata record.
//
// A loader answers for the files it recognises (IsValidFormat); the loader list
// (image_loaders.h) asks the registered loaders in turn. Every entry point answers an
// E_LOAD_RESULT and never lets an exception out of the non-virtual entry points.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "picture/core/bitmap32.h"
#include "picture/metadata/zel_meta_data.h"

namespace pelvor {

class TStream;

// What a caller wants from the file.
enum E_LOAD_MODE : std::uint8_t {
    LM_FULLVIEW,            // the whole picture at its own size
    LM_PREVIEW,             // reduced by a power of two to about the preview box
    LM_THUMBNAIL,           // the thumbnail embedded in the file
    LM_EXCLUSIVE_PREVIEW,   // as LM_PREVIEW
    LM_EXCLUSIVE_THUMBNAIL, // the thumbnail the desktop keeps for the file (LoadThumbDBFile)
};

enum E_LOAD_RESULT : std::uint8_t {
    LOAD_ERROR,
    LOAD_SUCCESS,
    LOAD_INCOMPLETE,          // some of the asked metadata kinds were not delivered
    LOAD_INVALID_FILENAME,    // the file does not exist
    LOAD_INVALID_FILE_FORMAT, // no loader takes the file, or the loader failed
};

// The mode's name for log lines; "unknown" for a value outside the enumeration.
std::string_view LoadModeToText(E_LOAD_MODE mode);

// The box a preview is reduced towards, and the two switches nothing in the program turns on:
// ratings also written into JPEG files by UpdateMetaData, and the loaders' log lines.
inline std::int32_t PreviewMaxWidth = 1920;
inline std::int32_t PreviewMaxHeight = 1200;
inline bool UpdateRatingsInImage = false;
inline bool LoaderLogEnabled = false;

class TZELImageLoader {
public:
    virtual ~TZELImageLoader() = default;

    // The file's system data (dates in local time, size) when mtSystem is asked, which is
    // then taken out of `MetaDataType`. Answers LOAD_ERROR: a loader that overrides this
    // calls it first and answers for its own kinds.
    virtual E_LOAD_RESULT LoadMetaData(TZELMetaData& MetaData, const std::string& filename,
                                       TMetaDataType& MetaDataType);
    // Writes the program's rating and comment beside the picture (and, with
    // UpdateRatingsInImage, the ratings into a JPEG file).
    virtual E_LOAD_RESULT UpdateMetaData(TZELMetaData& MetaData, const std::string& filename);
    virtual bool IsValidFormat(const std::string& filename);
    virtual bool IsMetaDataValidFormat(const std::string& filename);
    // Writers: the base writes nothing and answers LOAD_ERROR.
    virtual E_LOAD_RESULT SaveToStream(const TBitmap32& bitmap, const TZELMetaData* MetaData,
                                       TStream& stream);
    virtual E_LOAD_RESULT SaveThumbFile(const TBitmap32& bitmap, const std::string& filename,
                                        int quality);
    // Checks the arguments and the format, then LoadMetaData; an exception gives
    // LOAD_INVALID_FILE_FORMAT.
    virtual E_LOAD_RESULT LoadMetaDataFromFile(TZELMetaData* MetaData, const std::string& filename,
                                               TMetaDataType& MetaDataType);
    virtual E_LOAD_RESULT LoadThumbDBFile(TBitmap32& bitmap, const std::string& filename);
    virtual E_LOAD_RESULT LoadFromValidFile(TBitmap32& bitmap, const std::string& filename,
                                            E_LOAD_MODE LoadMode);
    virtual E_LOAD_RESULT LoadFromValidStream(TBitmap32& bitmap, TStream& stream,
                                              E_LOAD_MODE LoadMode);

    // A null bitmap or a file of another format gives LOAD_INVALID_FILE_FORMAT, as does an
    // exception. LM_EXCLUSIVE_THUMBNAIL asks LoadThumbDBFile, every other mode
    // LoadFromValidFile.
    E_LOAD_RESULT LoadBitmapFromFile(TBitmap32* bitmap, const std::string& filename,
                                     E_LOAD_MODE LoadMode);
    // SaveToStream into a temporary file beside `filename`, which replaces the file only when
    // the writer succeeded: a writer that fails leaves an existing file as it was.
    E_LOAD_RESULT SaveToFile(const TBitmap32& bitmap, const TZELMetaData* MetaData,
                             const std::string& filename);
    E_LOAD_RESULT LoadThumbFile(TBitmap32& bitmap, const std::string& filename);
    E_LOAD_RESULT UpdateMetaDataToFile(TZELMetaData& MetaData, const std::string& filename);
};

} // namespace pelvor
