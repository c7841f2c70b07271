/*
 * Presents the member files of a cluster as one continuous byte stream, with a shared base and a
 * read-only and a read-write kind. FPosition is the place in the whole stream and
 * FCurrentFileIndex the member it falls in. Seek sets both, while Read and Write start from them
 * and step only forward to later members. The virtual MemberStream supplies the opened member, so
 * the base can read without knowing how members are opened. The cluster must outlive the stream
 * unless the stream owns it.
 */
#include "storage/file_cluster_stream.h"

#include <algorithm>

#include "foundation/format.h"
#include "storage/file_cluster.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

namespace {

// One positioned read where the member offers it: a long read through the cluster would
// otherwise cost a seek call for every read call.
std::int32_t ReadClusterMemberAt(TStream& member, std::int64_t position, void* buffer,
                                 std::int32_t count) {
    if (auto* positioned = dynamic_cast<IPositionedRead*>(&member))
        return positioned->ReadAt(position, buffer, count);
    member.SetPosition(position);
    return member.Read(buffer, count);
}

} // namespace

// ---- common base ----

TFileClusterStream::TFileClusterStream(TFileCluster* aFileCluster, bool aOwned)
    : FFileCluster(aFileCluster), FOwned(aOwned) {
    FFileCluster->SetStream(this);
}

// Also runs when a derived constructor fails, so a failed stream closes the members and
// frees an owned cluster.
TFileClusterStream::~TFileClusterStream() {
    // Unregisters only itself, since another stream may have registered with the cluster since.
    // This has to precede the delete below, after which the cluster is gone.
    if (FFileCluster->Stream() == this) FFileCluster->SetStream(nullptr);
    for (std::int32_t i = 0; i < FFileCluster->Count(); ++i)
        FFileCluster->Files(i).CloseStream();
    if (FOwned) delete FFileCluster;
}

void TFileClusterStream::SetCorrupted(bool Value) {
    FCorrupted = Value;
    if (Value && FOnUntoleratedError) FOnUntoleratedError(*this);
}

TFileAtom& TFileClusterStream::CurrentFile() const {
    return FFileCluster->Files(FCurrentFileIndex);
}

void TFileClusterStream::CountReadError() {
    // Stops at the 16-bit maximum instead of wrapping round to zero.
    if (FErrorsReported < kUnlimitedReadErrors) ++FErrorsReported;
    // With a tolerance of 3 the fourth error marks the stream corrupted. With 0 the first one
    // does. Each further error fires the event again.
    if (FErrosTolerated != kUnlimitedReadErrors && FErrosTolerated < FErrorsReported)
        SetCorrupted(true);
}

std::int32_t TFileClusterStream::Read(void* Buffer, std::int32_t Count) {
    auto* bytes = static_cast<std::uint8_t*>(Buffer);
    std::int32_t total = 0;
    const std::int32_t members = FFileCluster->Count();
    while (Count > 0 && members > 0 && FCurrentFileIndex >= 0) {
        TFileAtom& member = CurrentFile();
        const std::int64_t offset = member.GetCluster_offset();
        if (FPosition < offset) break; // between the data of two members: nothing to read
        // Bytes left in this member: one that starts at 1000 and holds 500 has 300 left at
        // position 1200.
        const std::int64_t available = member.GetFileSize() + offset - FPosition;
        if (available > 0) {
            const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(available, Count));
            TStream* stream = MemberStream(member);
            std::int32_t got = -1;
            if (stream) got = ReadClusterMemberAt(*stream, FPosition - offset, bytes, wanted);
            // FPosition stays just after the last byte obtained, so a repeated call tries the
            // failing place again.
            if (got <= 0) {
                CountReadError();
                return total > 0 ? total : -1;
            }
            // A short member read moves on by what came; the rest is asked for again.
            FPosition += got;
            total += got;
            bytes += got;
            Count -= got;
            continue;
        }
        // Running out of data in the last member is the normal end of the stream: it counts no
        // error and can answer 0.
        if (FCurrentFileIndex >= members - 1) break;
        ++FCurrentFileIndex;
    }
    return total;
}

std::int64_t TFileClusterStream::Seek(std::int64_t Offset, TSeekOrigin Origin) {
    std::int64_t pos = 0;
    switch (Origin) {
    case TSeekOrigin::soBeginning:
        pos = Offset;
        break;
    case TSeekOrigin::soCurrent:
        // Asking for the position must not pick a member again or move its stream.
        if (Offset == 0) return FPosition;
        pos = FPosition + Offset;
        break;
    case TSeekOrigin::soEnd:
        pos = FSize + Offset;
        break;
    }
    pos = std::clamp<std::int64_t>(pos, 0, FSize);
    FPosition = pos;

    const std::int32_t members = FFileCluster->Count();
    // With no members the index stays at -1, which makes Read and Write do nothing.
    FCurrentFileIndex = -1;
    if (members == 0) return FPosition;
    // A position on a boundary belongs to the earlier member.
    std::int32_t chosen = members - 1;
    for (std::int32_t i = 0; i < members; ++i) {
        const TFileAtom& member = FFileCluster->Files(i);
        const std::int64_t rel = pos - member.GetCluster_offset();
        // With two members limited to 100 bytes each, position 100 picks the first at rel 100. A
        // read there finds nothing left and steps on to the second. A limit of 0 matches only at
        // the member's very start; a position no member matches goes to the last one.
        if (rel >= 0 && rel <= member.MaxFileSize()) {
            chosen = i;
            break;
        }
    }
    FCurrentFileIndex = chosen;
    TFileAtom& member = CurrentFile();
    std::int64_t rel = pos - member.GetCluster_offset();
    if (member.MaxFileSize() > 0) rel = std::min(rel, member.MaxFileSize());
    // A member not yet opened is left alone; Read and Write pass their own offset to it later.
    if (TStream* stream = member.Stream(); stream && rel >= 0) {
        if (stream->GetSize() < rel) ExtendMember(*stream, rel);
        stream->SetPosition(rel);
        // Takes the position the member really reached, which may differ from the one asked for.
        FPosition = stream->Position() + member.GetCluster_offset();
    }
    return FPosition;
}

// ---- read-only ----

TFileClusterReadOnlyStream::TFileClusterReadOnlyStream(TFileCluster* aFileCluster, bool aOwned)
    : TFileClusterStream(aFileCluster, aOwned) {
    for (std::int32_t i = 0; i < FFileCluster->Count(); ++i) {
        TFileAtom& member = FFileCluster->Files(i);
        // Opening every member here makes a missing or changed file fail at creation rather than
        // in the middle of a read.
        if (!member.OpenForRead())
            throw EStreamError(SafeFormat("File \"%s\" missing or modified", member.GetFileName()));
        FSize += member.GetFileSize();
    }
}

TStream* TFileClusterReadOnlyStream::MemberStream(TFileAtom& member) {
    if (!member.Stream()) member.OpenForRead();
    return member.Stream();
}

// ---- read-write ----

TFileClusterRWStream::TFileClusterRWStream(TFileCluster* aFileCluster, bool aOwned)
    : TFileClusterStream(aFileCluster, aOwned) {
    FSize = FFileCluster->size();
    if (FFileCluster->Count() > 0) FFileCluster->Files(0).OpenForWrite();
    // A new stream stands at its end, so the first Write appends unless the caller seeks first.
    Seek(FSize, TSeekOrigin::soBeginning);
}

TStream* TFileClusterRWStream::MemberStream(TFileAtom& member) {
    if (!member.Stream()) member.OpenForWrite();
    return member.Stream();
}

std::int32_t TFileClusterRWStream::Write(const void* Buffer, std::int32_t Count) {
    const auto* bytes = static_cast<const std::uint8_t*>(Buffer);
    std::int32_t total = 0;
    const std::int32_t members = FFileCluster->Count();
    while (Count > 0 && members > 0 && FCurrentFileIndex >= 0) {
        TFileAtom& member = CurrentFile();
        const std::int64_t offset = member.GetCluster_offset();
        // With 56 bytes of room and 2048 to write, 56 go here and the other 1992 to the next
        // member. A member without limit takes the whole Count.
        const std::int64_t room =
            member.MaxFileSize() == 0 ? Count : member.MaxFileSize() + offset - FPosition;
        const auto wanted = static_cast<std::int32_t>(std::min<std::int64_t>(room, Count));
        if (wanted > 0 && FPosition >= offset) {
            TStream* stream = MemberStream(member);
            if (!stream) break;
            stream->SetPosition(FPosition - offset);
            const std::int32_t put = stream->Write(bytes, wanted);
            if (put > 0) {
                FPosition += put;
                // Overwriting inside existing data leaves the sizes as they are; only writing past
                // the end raises them.
                member.FFileSize = std::max(member.FFileSize, FPosition - offset);
                FSize = std::max(FSize, offset + member.FFileSize);
                total += put;
                bytes += put;
                Count -= put;
            }
            // A short write ends the call even when later members have room, as going on would
            // leave a gap in the data.
            if (put != wanted) break;
            continue;
        }
        if (FCurrentFileIndex >= members - 1) break;
        ++FCurrentFileIndex;
    }
    return total;
}

void TFileClusterRWStream::SetSize(std::int64_t NewSize) {
    NewSize = std::max<std::int64_t>(NewSize, 0);
    std::int64_t end = 0;
    for (std::int32_t i = 0; i < FFileCluster->Count(); ++i) {
        TFileAtom& member = FFileCluster->Files(i);
        // Each member's share of the new size: with two limits of 100, a size of 150 gives 100 and
        // 50. A member starting beyond the new size gets a negative share, raised to 0 below.
        const std::int64_t rel = NewSize - member.GetCluster_offset();
        // A member without limit takes all that falls to it, rather than being emptied.
        const std::int64_t length =
            member.MaxFileSize() > 0 ? std::min(rel, member.MaxFileSize()) : rel;
        const std::int64_t kept = std::max<std::int64_t>(length, 0);
        // A member that is unopened, empty and due nothing is skipped, so it is not opened just to
        // be set to zero length.
        if (kept > 0 || member.Stream() || member.GetFileSize() > 0) {
            TStream* stream = MemberStream(member);
            if (!stream)
                throw EStreamError(SafeFormat("Cannot resize \"%s\"", member.GetFileName()));
            stream->SetSize(kept);
        }
        member.FFileSize = kept;
        if (kept > 0) end = member.GetCluster_offset() + kept;
    }
    FSize = end;
    if (FPosition > FSize) Seek(FSize, TSeekOrigin::soBeginning);
}

} // namespace pelvor
