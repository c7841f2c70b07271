// The reference-counted interfaces in which streams are handed between subsystems.
//
// Images, disc reads, file clusters and files inside images travel as
// std::shared_ptr<IStream>; a consumer that needs the base stream object asks for it with
// GetNativeStream. A companion interface is reached by dynamic_cast on the object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/range.h"
#include "storage/stream.h"

namespace pelvor {

class IStream;

// Sees the bytes of an IStream as they pass. Registered by a caller with RegisterHook; the
// system registers none.
class IStreamHook {
public:
    virtual ~IStreamHook() = default;
    // After a read of Count bytes that started at Position; may change the bytes in place.
    virtual void AfterRead(IStream& Stream, std::int64_t Position, void* Buffer,
                           std::int32_t Count) = 0;
    // Before a write of Count bytes at Position.
    virtual void BeforeWrite(IStream& Stream, std::int64_t Position, const void* Buffer,
                             std::int32_t Count) = 0;
};

class IStream {
public:
    virtual ~IStream() = default;
    // Replaces the registered hook (null removes it); answers 0.
    virtual std::int32_t RegisterHook(std::shared_ptr<IStreamHook> Hook) = 0;
    // Reads at the position; the hook's AfterRead sees the bytes read.
    virtual std::int32_t read(void* buffer, std::int32_t Count) = 0;
    // The hook's BeforeWrite sees the bytes first; then they are written at the position.
    virtual std::int32_t write(const void* buffer, std::int32_t Count) = 0;
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
    // Exact-length transfers that bypass the hook; they raise EReadError / EWriteError.
    virtual void ReadBuffer(void* buffer, std::int32_t Count) = 0;
    virtual void WriteBuffer(const void* buffer, std::int32_t Count) = 0;
    // Copies Count bytes from Source's position (all of Source from its start when Count is
    // 0) to this stream's position; answers the bytes copied.
    virtual std::int64_t CopyFrom(const std::shared_ptr<IStream>& Source, std::int64_t Count) = 0;
    virtual std::int64_t GetPosition() = 0;
    virtual void SetPosition(std::int64_t Position) = 0;
    virtual std::int64_t GetSize() = 0;
    virtual void SetSize64(std::int64_t Size) = 0;
    // The base stream behind this interface, borrowed: valid while this IStream lives and, when
    // a hook is registered, until the next call (the hooked adapter is then replaced).
    virtual TStream* GetNativeStream() = 0;
};

class IFileName {
public:
    virtual ~IFileName() = default;
    // The file's folder, with a trailing delimiter.
    virtual std::string GetPath() = 0;
    virtual std::string GetFileName() = 0;
};

class IStreamClone {
public:
    virtual ~IStreamClone() = default;
    // A new stream that reads the same file independently; the caller owns it.
    virtual std::unique_ptr<TStream> clone() = 0;
};

// Reads at a position without moving the stream, so that many readers share one open file.
class IPositionedRead {
public:
    virtual ~IPositionedRead() = default;
    // Up to Count bytes at Position (fewer only at the end of the data), or -1 on an
    // input/output error.
    virtual std::int32_t ReadAt(std::int64_t Position, void* Buffer, std::int32_t Count) = 0;
};

// The skipped-zone list of a zone stream.
class IZones {
public:
    virtual ~IZones() = default;
    virtual std::int32_t GetZone_Count() = 0;
    virtual bool GetZone(std::int32_t Index, TRange& Range) = 0;
    // Copies up to Count zones from First into Ranges; answers
    // min(First + Count, zone count) - First, which is <= 0 when nothing was copied.
    virtual std::int32_t GetZones(std::int32_t First, std::int32_t Count, TRange* Ranges) = 0;
    virtual void AddZone(const TRange& Range) = 0;
    virtual void AddZones(const TRange* Ranges, std::int32_t Count) = 0;
    virtual std::int32_t GetMagnet_size() = 0;
    virtual void SetMagnet_size(std::int32_t Value) = 0;
};

// One member file of a file cluster.
class IFileAtom {
public:
    virtual ~IFileAtom() = default;
    virtual std::int64_t GetCluster_offset() const = 0;
    virtual std::string GetFileName() const = 0;
    virtual std::int64_t GetFileSize() const = 0;
    virtual void SetCluster_offset(std::int64_t Value) = 0;
    virtual void SetFileName(const std::string& Value) = 0;
    virtual void SetFileSize(std::int64_t Value) = 0;
    virtual bool Check_file() = 0;
    virtual bool Delete_File() = 0;
};

} // namespace pelvor
