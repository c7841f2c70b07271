// Streams that read or write a file cluster as one continuous byte stream.
#pragma once

#include <cstdint>
#include <functional>

#include "storage/stream.h"

namespace pelvor {

class TFileAtom;
class TFileCluster;
class TFileClusterStream;

using TUntoleratedReadErrorEvent = std::function<void(TFileClusterStream& Sender)>;

inline constexpr std::uint16_t kUnlimitedReadErrors = 65535;

// The common base: member walking, seeking, and the count of read errors against a
// tolerance past which the stream is marked corrupted.
class TFileClusterStream : public TStream {
public:
    ~TFileClusterStream() override;
    TFileClusterStream(const TFileClusterStream&) = delete;
    TFileClusterStream& operator=(const TFileClusterStream&) = delete;

    // Reads across members. A member that fails or delivers nothing ends the read: the bytes
    // obtained before are answered, and the failure is counted; with nothing obtained the
    // answer is -1. No byte is ever invented.
    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    std::int64_t GetSize() override { return FSize; }

    TFileCluster& FileCluster() const { return *FFileCluster; }
    bool Corrupted() const { return FCorrupted; }
    // Setting it fires OnUntoleratedError.
    void SetCorrupted(bool Value);
    TFileAtom& CurrentFile() const;
    std::int32_t CurrentFileIndex() const { return FCurrentFileIndex; }
    std::uint16_t ErrorsReported() const { return FErrorsReported; }
    std::uint16_t ErrosTolerated() const { return FErrosTolerated; }
    void SetErrosTolerated(std::uint16_t Value) { FErrosTolerated = Value; }
    void SetOnUntoleratedError(TUntoleratedReadErrorEvent Event) {
        FOnUntoleratedError = std::move(Event);
    }
    bool Owned() const { return FOwned; }

protected:
    // Registers as the cluster's stream; with aOwned the stream frees the cluster.
    TFileClusterStream(TFileCluster* aFileCluster, bool aOwned);
    // The member's stream, opened as this kind of stream opens members; null on failure.
    virtual TStream* MemberStream(TFileAtom& member) = 0;
    // Called when a seek lands `rel` bytes into a member whose stream is shorter.
    virtual void ExtendMember(TStream& /*stream*/, std::int64_t /*rel*/) {}
    void CountReadError();

    TFileCluster* FFileCluster;
    std::int32_t FCurrentFileIndex = 0;
    std::int64_t FSize = 0;
    std::int64_t FPosition = 0;

private:
    bool FOwned;
    TUntoleratedReadErrorEvent FOnUntoleratedError;
    bool FCorrupted = false;
    std::uint16_t FErrorsReported = 0;
    std::uint16_t FErrosTolerated = 0;
};

// Every member verified and opened at creation; writes and size changes do nothing.
class TFileClusterReadOnlyStream : public TFileClusterStream {
public:
    // Raises EStreamError "File \"...\" missing or modified" when a member cannot be opened
    // at its recorded size (an owned cluster is freed first).
    TFileClusterReadOnlyStream(TFileCluster* aFileCluster, bool aOwned);

    std::int32_t Write(const void*, std::int32_t) override { return 0; }
    void SetSize(std::int64_t) override {}

protected:
    TStream* MemberStream(TFileAtom& member) override;
};

// Members are opened on first use, and each is filled up to its size limit before the next
// one; a new stream stands at its end.
class TFileClusterRWStream : public TFileClusterStream {
public:
    TFileClusterRWStream(TFileCluster* aFileCluster, bool aOwned);

    // A member that cannot be opened or takes fewer bytes than offered ends the write; the
    // answer counts the bytes written.
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    void SetSize(std::int64_t NewSize) override;

protected:
    TStream* MemberStream(TFileAtom& member) override;
    void ExtendMember(TStream& stream, std::int64_t rel) override { stream.SetSize(rel); }
};

} // namespace pelvor
