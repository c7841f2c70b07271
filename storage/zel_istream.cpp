/*
 * Adapts a base stream to IStream and shows its transfers to an optional hook. A read reaches the
 * hook after the data has arrived, a write before the data is passed on. With a hook set,
 * GetNativeStream returns an adapter that leads back into read and write, so consumers of base
 * streams pass the hook too.
 */
#include "storage/zel_istream.h"

#include <algorithm>
#include <vector>

#include "storage/skipped_zones_stream.h"

namespace pelvor {

std::int32_t THookedStream::Read(void* Buffer, std::int32_t Count) {
    return FSource.read(Buffer, Count);
}

std::int32_t THookedStream::Write(const void* Buffer, std::int32_t Count) {
    return FSource.write(Buffer, Count);
}

std::int64_t THookedStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    return FSource.Seek(Offset, Origin);
}

TZelIStream::TZelIStream(TStream* aStream, bool FreeStreamOnTerminate)
    : Fstream(aStream), FFreeStreamOnTerminate(FreeStreamOnTerminate) {}

// The adapter and this object's share of the hook go first, so a hook destroyed here goes while
// the wrapped stream still exists.
TZelIStream::~TZelIStream() {
    FHookedStream.reset();
    FHook.reset();
    if (FFreeStreamOnTerminate) delete Fstream;
}

std::int32_t TZelIStream::RegisterHook(std::shared_ptr<IStreamHook> Hook) {
    FHook = std::move(Hook);
    return 0;
}

std::int32_t TZelIStream::read(void* buffer, std::int32_t Count) {
    const std::int32_t got = Fstream->Read(buffer, Count);
    // The position is already past the data, so got is subtracted: at 4096 after reading 1024
    // bytes, the hook is told 3072. End of data and failures are not reported.
    if (FHook && got > 0) FHook->AfterRead(*this, Fstream->Position() - got, buffer, got);
    return got;
}

std::int32_t TZelIStream::write(const void* buffer, std::int32_t Count) {
    // The hook gets the requested count, before it is known how much will be written.
    if (FHook) FHook->BeforeWrite(*this, Fstream->Position(), buffer, Count);
    return Fstream->Write(buffer, Count);
}

std::int64_t TZelIStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    return Fstream->Seek(Offset, Origin);
}

void TZelIStream::ReadBuffer(void* buffer, std::int32_t Count) {
    Fstream->ReadBuffer(buffer, Count);
}

void TZelIStream::WriteBuffer(const void* buffer, std::int32_t Count) {
    Fstream->WriteBuffer(buffer, Count);
}

std::int64_t TZelIStream::CopyFrom(const std::shared_ptr<IStream>& Source, std::int64_t Count) {
    if (!Source || Count < 0) return 0;
    // Zero means the whole source from its start; any other count copies from the source's current
    // position.
    if (Count == 0) {
        Source->SetPosition(0);
        Count = Source->GetSize();
    }
    constexpr std::int64_t kChunk = 64 * 1024;
    std::vector<std::uint8_t> buffer(static_cast<std::size_t>(std::min(Count, kChunk)));
    std::int64_t copied = 0;
    while (copied < Count) {
        const auto wanted = static_cast<std::int32_t>(std::min(Count - copied, kChunk));
        const std::int32_t got = Source->read(buffer.data(), wanted);
        if (got <= 0) break;
        // Going through write lets the hook see each chunk.
        const std::int32_t put = write(buffer.data(), got);
        if (put > 0) copied += put;
        // The source has already moved past the bytes that were not written, so going on would
        // leave a gap in the copy.
        if (put != got) break;
    }
    return copied;
}

std::int64_t TZelIStream::GetPosition() {
    return Fstream->Position();
}

void TZelIStream::SetPosition(std::int64_t Position) {
    Fstream->SetPosition(Position);
}

std::int64_t TZelIStream::GetSize() {
    return Fstream->GetSize();
}

void TZelIStream::SetSize64(std::int64_t Size) {
    Fstream->SetSize(Size);
}

TStream* TZelIStream::GetNativeStream() {
    if (!FHook) return Fstream;
    // Each call replaces the adapter, so a pointer from an earlier call is valid only until the
    // next one.
    FHookedStream = std::make_unique<THookedStream>(*this);
    return FHookedStream.get();
}

std::string TZelIStream::GetPath() {
    auto* named = dynamic_cast<IFileName*>(Fstream);
    return named ? named->GetPath() : std::string();
}

std::string TZelIStream::GetFileName() {
    auto* named = dynamic_cast<IFileName*>(Fstream);
    return named ? named->GetFileName() : std::string();
}

std::shared_ptr<IZones> TZelIStream::Zones() {
    auto* zoned = dynamic_cast<TSkipped_zones_Stream*>(Fstream);
    return zoned ? std::make_shared<TZones>(*zoned) : nullptr;
}

} // namespace pelvor
