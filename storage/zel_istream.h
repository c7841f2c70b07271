// IStream over any base stream, with the optional read hook, and the adapter that lets
// base-stream consumers read through that hook.
#pragma once

#include <memory>

#include "storage/stream.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

// A base stream whose transfers go through an IStream's read and write, so that the
// IStream's hook sees them. It borrows the IStream, which owns it.
class THookedStream : public TStream {
public:
    explicit THookedStream(IStream& Source) : FSource(Source) {}

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override { FSource.SetSize64(NewSize); }
    std::int64_t GetSize() override { return FSource.GetSize(); }

private:
    IStream& FSource;
};

class TZelIStream : public IStream, public IFileName {
public:
    // The wrapped stream is borrowed unless FreeStreamOnTerminate says this object frees it.
    TZelIStream(TStream* aStream, bool FreeStreamOnTerminate);
    ~TZelIStream() override;
    TZelIStream(const TZelIStream&) = delete;
    TZelIStream& operator=(const TZelIStream&) = delete;

    std::int32_t RegisterHook(std::shared_ptr<IStreamHook> Hook) override;
    std::int32_t read(void* buffer, std::int32_t Count) override;
    std::int32_t write(const void* buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void ReadBuffer(void* buffer, std::int32_t Count) override;
    void WriteBuffer(const void* buffer, std::int32_t Count) override;
    std::int64_t CopyFrom(const std::shared_ptr<IStream>& Source, std::int64_t Count) override;
    std::int64_t GetPosition() override;
    void SetPosition(std::int64_t Position) override;
    std::int64_t GetSize() override;
    void SetSize64(std::int64_t Size) override;
    TStream* GetNativeStream() override;

    // The wrapped stream's name when it offers IFileName, else empty texts.
    std::string GetPath() override;
    std::string GetFileName() override;

    const std::shared_ptr<IStreamHook>& Hook() const { return FHook; }
    // The skipped-zone list when the wrapped stream is a zone stream, else null. The zone
    // stream must outlive the answer.
    std::shared_ptr<IZones> Zones();

private:
    TStream* Fstream;
    std::shared_ptr<IStreamHook> FHook;
    std::unique_ptr<THookedStream> FHookedStream;
    bool FFreeStreamOnTerminate;
};

} // namespace pelvor
