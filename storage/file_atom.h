// One member file of a file cluster: a host file, or a file inside a disc file system.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "storage/file_system_interfaces.h"
#include "storage/stream.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

class TFileCluster;

class TFileAtom : public IFileAtom {
public:
    // Cluster is the owning cluster, or null for a member that belongs to none.
    explicit TFileAtom(TFileCluster* Cluster = nullptr) : FCluster(Cluster) {}

    // The stored name joined to the cluster's Path unless it already begins with it.
    std::string GetFileName() const override;
    // In a cluster the name is stored relative to the cluster's Path (which the first name
    // sets when it is empty).
    void SetFileName(const std::string& Value) override;
    std::int64_t GetFileSize() const override { return FFileSize; }
    // Raises the span to at least the new size; an open stream is resized with it.
    void SetFileSize(std::int64_t Value) override;
    std::int64_t GetCluster_offset() const override { return FCluster_offset; }
    void SetCluster_offset(std::int64_t Value) override { FCluster_offset = Value; }
    // Measures the file now (check_size) and answers whether it still has FileSize bytes.
    bool Check_file() override;
    // Deletes the host file; afterwards the member is empty with its original span.
    bool Delete_File() override;

    // Copies source, name, offset, sizes and limits; not the stream nor check_size.
    void AssignFrom(const TFileAtom& Source);

    // Opens the member for reading; fails when it is missing or its size differs from
    // FileSize. The member's span becomes its FileSize either way.
    bool OpenForRead();
    // Opens the host file for reading and writing, creating it and its folders when missing.
    bool OpenForWrite();
    void CloseStream() { Fstream.reset(); }

    TStream* Stream() const { return Fstream.get(); }
    const std::shared_ptr<IFileEntry>& IFile() const { return FIFile; }
    void SetIFile(std::shared_ptr<IFileEntry> Entry) { FIFile = std::move(Entry); }
    const std::string& StoredName() const { return FFileName; }
    std::int64_t OriginalSizeLimit() const { return FOriginalSizeLimit; }
    std::int64_t MaxFileSize() const { return FMaxFileSize; }
    std::int64_t check_size() const { return Fcheck_size; }

    // The size the member has now: through its file-system entry, else on the host.
    std::int64_t CurrentSize() const;

private:
    friend class TFileCluster;         // sets sizes and limits while building
    friend class TFileClusterRWStream; // grows the member as it writes

    TFileCluster* FCluster;
    std::shared_ptr<IFileEntry> FIFile;
    std::string FFileName;
    std::int64_t FCluster_offset = 0;
    std::int64_t FOriginalSizeLimit = 0;
    std::int64_t FMaxFileSize = 0; // span in the cluster; 0 = no limit
    std::int64_t FFileSize = 0;
    // A host file stream, or a file system's stream kept alive by its IStream.
    std::shared_ptr<TStream> Fstream;
    std::int64_t Fcheck_size = 0;
};

} // namespace pelvor
