// One file's extents inside a disc or image stream, shown as one continuous stream.
#pragma once

#include <memory>

#include "storage/file_fragment.h"
#include "storage/range.h"
#include "storage/stream.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

class TFragmented_stream : public TStream {
public:
    // The stream is the concatenation of the fragments' data in array order; src_lba is the
    // sector of the source's first byte; a fragment at kHoleLba reads as zeros. A source that can
    // clone itself is read through an owned clone, otherwise it is borrowed; one that reads at
    // positions is read that way, without moving it. Raises EStreamError for a fragment that
    // starts before src_lba or has a negative length.
    TFragmented_stream(TStream* aSource_stream, const Tfile_fragments& FF, std::uint32_t src_lba);

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    // Shrinking drops the extents past the new end and shortens the one that holds it;
    // growing lengthens the last extent.
    void SetSize(std::int64_t NewSize) override;
    std::int64_t GetSize() override { return FSize; }

    TStream* Source_stream() const { return FSource_stream; }
    const TRange_Shift_Array& Fragments() const { return FFragments; }

private:
    template <typename Transfer> std::int32_t Move(std::int32_t count, Transfer transfer);
    // The extent that shows the current position.
    const TRange_Shift* SelectFragment() const;
    // The source's byte under the current position inside Shift.
    std::int64_t SourcePosition(const TRange_Shift& Shift) const;

    TRange_Shift_Array FFragments;
    std::unique_ptr<TStream> FOwnedSource;
    TStream* FSource_stream;
    IPositionedRead* FPositioned = nullptr;
    std::int64_t FPos = 0;
    std::int64_t FSize = 0;
};

} // namespace pelvor
