// A view of a source stream in which listed byte zones are not read from the source but
// supplied by an event or a fill byte, and are not written.
#pragma once

#include <functional>

#include "storage/range.h"
#include "storage/stream.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

class TSkipped_zones_Stream;

// Supplies Size bytes of a skipped zone that starts at DataPosition of the source.
using TGetSkippedDataEvent = std::function<void(
    TSkipped_zones_Stream& Sender, std::int64_t DataPosition, void* Buffer, std::int32_t Size)>;

class TSkipped_zones_Stream : public TStream {
public:
    // The zones are normalised without merge distance. The source is borrowed unless
    // FreeStreamOnTerminate says this stream frees it.
    TSkipped_zones_Stream(TStream* aSource_stream, TRange_Array aSkippedZones,
                          bool FreeStreamOnTerminate);
    ~TSkipped_zones_Stream() override;
    TSkipped_zones_Stream(const TSkipped_zones_Stream&) = delete;
    TSkipped_zones_Stream& operator=(const TSkipped_zones_Stream&) = delete;

    // Zone bytes come from OnGetData or the fill byte. A source that cannot deliver bytes
    // outside the zones ends the read there: the answer counts only the bytes obtained, or
    // is -1 when the source failed before any.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    // Zone bytes are stepped over without writing.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override { FSource_stream->SetSize(NewSize); }
    std::int64_t GetSize() override { return FSource_stream->GetSize(); }

    void AddZone(const TRange& Range);
    void AddZones(const TRange* Ranges, std::int32_t Count);
    void ClearZones();
    const TRange_Array& Zones() const { return FZones; }

    TStream* Source_stream() const { return FSource_stream; }
    std::int32_t Zone_Count() const { return static_cast<std::int32_t>(FZones.size()); }
    std::uint32_t FillValue() const { return FFillValue; }
    void SetFillValue(std::uint32_t Value) { FFillValue = Value; }
    const TGetSkippedDataEvent& OnGetData() const { return FOnGetData; }
    void SetOnGetData(TGetSkippedDataEvent Event) { FOnGetData = std::move(Event); }
    // The merge distance of later additions; the present list is not merged again.
    std::int32_t Magnet_size() const { return FMagnet_size; }
    void SetMagnet_size(std::int32_t Value) { FMagnet_size = Value; }

private:
    struct Chunk {
        std::int32_t length;
        bool inZone;
    };
    Chunk NextChunk(std::int32_t wanted, std::int64_t pos);
    void GetSkippedData(void* buffer, std::int32_t count, std::int64_t dataPosition);

    TStream* FSource_stream;
    bool FFreeStreamOnTerminate;
    TRange_Array FZones;
    TGetSkippedDataEvent FOnGetData;
    std::uint32_t FFillValue = 0;
    std::size_t FcurZone = 0; // first zone not yet passed; moves forward only between seeks
    std::int32_t FMagnet_size = 0;
};

// The IZones view of a zone stream, which must outlive it.
class TZones : public IZones {
public:
    explicit TZones(TSkipped_zones_Stream& stream) : Fstream(stream) {}

    std::int32_t GetZone_Count() override { return Fstream.Zone_Count(); }
    bool GetZone(std::int32_t Index, TRange& Range) override;
    std::int32_t GetZones(std::int32_t First, std::int32_t Count, TRange* Ranges) override;
    void AddZone(const TRange& Range) override { Fstream.AddZone(Range); }
    void AddZones(const TRange* Ranges, std::int32_t Count) override {
        Fstream.AddZones(Ranges, Count);
    }
    std::int32_t GetMagnet_size() override { return Fstream.Magnet_size(); }
    void SetMagnet_size(std::int32_t Value) override { Fstream.SetMagnet_size(Value); }

private:
    TSkipped_zones_Stream& Fstream;
};

} // namespace pelvor
