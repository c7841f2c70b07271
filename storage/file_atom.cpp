/*
 * Ties one member of a cluster to its bytes, which come from a file-system entry when one is set
 * and from a host file otherwise. Names are stored relative to the owning cluster's folder and
 * joined to it again when asked for. The stored size is what the member is expected to hold, and
 * it is compared with the current one when checking and before reading.
 */
#include "storage/file_atom.h"

#include "foundation/drive_helpers.h"
#include "foundation/long_path_files.h"
#include "storage/file_cluster.h"
#include "storage/host_files.h"
#include "storage/path_text.h"
#include "storage/zel_file_stream.h"

namespace pelvor {

std::string TFileAtom::GetFileName() const {
    if (!FCluster) return FFileName;
    const std::string path = FCluster->Path();
    // A name outside the cluster's folder is stored whole and must not get the folder again.
    if (path.empty() || IsAbsolutePathText(FFileName) || StartsWithNoCase(FFileName, path))
        return FFileName;
    return path + FFileName;
}

void TFileAtom::SetFileName(const std::string& Value) {
    if (!FCluster) {
        FFileName = Value;
        return;
    }
    // The folder has to be fixed first, because the name is then cut relative to it.
    if (FCluster->Path().empty()) FCluster->SetPath(ExtractFilePath(Value));
    FFileName = RelativeToFolder(FCluster->Path(), Value);
}

void TFileAtom::SetFileSize(std::int64_t Value) {
    FFileSize = Value;
    FMaxFileSize = std::max(FMaxFileSize, Value);
    if (Fstream) Fstream->SetSize(Value);
}

std::int64_t TFileAtom::CurrentSize() const {
    return FIFile ? FIFile->GetSize() : static_cast<std::int64_t>(GetFileSize64(GetFileName()));
}

bool TFileAtom::Check_file() {
    Fcheck_size = CurrentSize();
    return Fcheck_size == FFileSize;
}

bool TFileAtom::Delete_File() {
    if (!DeleteHostFile(GetFileName())) return false;
    FFileSize = 0;
    FMaxFileSize = FOriginalSizeLimit;
    return true;
}

void TFileAtom::AssignFrom(const TFileAtom& Source) {
    // The owner is left alone, so a relative name resolves against the folder of the cluster that
    // receives the copy.
    FIFile = Source.FIFile;
    FFileName = Source.FFileName;
    FCluster_offset = Source.FCluster_offset;
    FFileSize = Source.FFileSize;
    FMaxFileSize = Source.FMaxFileSize;
    FOriginalSizeLimit = Source.FOriginalSizeLimit;
}

bool TFileAtom::OpenForRead() {
    CloseStream();
    bool ok = false;
    try {
        if (FIFile) {
            // The entry's IStream owns the native stream: keep it alive as long as we read.
            if (std::shared_ptr<IStream> media = FIFile->GetMediaReadStream(nullptr)) {
                if (TStream* native = media->GetNativeStream()) {
                    // The aliasing constructor shares ownership of media while pointing at native,
                    // so dropping Fstream lets go of both.
                    Fstream = std::shared_ptr<TStream>(media, native);
                    // An entry's stream may be longer than FFileSize, whereas a host file must
                    // match it exactly.
                    ok = Fstream->GetSize() >= FFileSize;
                }
            }
        } else {
            auto file = TZelFileStream::Create_to_read(GetFileName());
            // A member whose size changed since it was measured is not the member we know.
            ok = file->Opened() && file->GetSize() == FFileSize;
            Fstream = std::move(file);
        }
    } catch (const std::exception&) {
        ok = false;
    }
    FMaxFileSize = FFileSize;
    if (!ok) CloseStream();
    return ok;
}

bool TFileAtom::OpenForWrite() {
    CloseStream();
    try {
        auto file = TZelFileStream::Create_to_write(GetFileName());
        if (!file->Opened()) return false;
        // Stored only once open, so a failed attempt leaves Stream() null.
        Fstream = std::move(file);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

} // namespace pelvor
