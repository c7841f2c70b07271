// The system's file stream: a host file opened by name, keeping that name.
#pragma once

#include <memory>
#include <string>

#include "storage/stream.h"
#include "storage/stream_interfaces.h"

namespace pelvor {

enum class TFileAccess { Read, ReadWrite };

enum class TFileDisposition {
    OpenExisting, // fail when the file is missing
    OpenAlways,   // open an existing file unchanged, create a missing one
};

class TZelFileStream : public TStream,
                       public IStreamClone,
                       public IFileName,
                       public IPositionedRead {
public:
    // A failed open raises nothing: the stream exists and Opened() is false. With
    // DoForceDirectories the missing folders of the name are created first.
    TZelFileStream(std::string FileName, bool DoForceDirectories, TFileAccess Access,
                   TFileDisposition Disposition);
    ~TZelFileStream() override;
    TZelFileStream(const TZelFileStream&) = delete;
    TZelFileStream& operator=(const TZelFileStream&) = delete;

    // Read access to an existing file.
    static std::unique_ptr<TZelFileStream> Create_to_read(const std::string& FileName);
    // Read and write access; an existing file is kept as it is, a missing one is created
    // together with its folders.
    static std::unique_ptr<TZelFileStream> Create_to_write(const std::string& FileName);

    bool Opened() const { return FHandle >= 0; }
    // The descriptor, for copies that bypass the stream (reads straight into an output's
    // buffer, copies in the kernel); -1 when not opened, and for a clone, whose position is
    // its own and not the descriptor's.
    int Handle() const { return FClone ? -1 : FHandle; }
    // The file's size when it was opened, and whether it may hold holes then: fewer bytes
    // were allocated to it than its size (a fully allocated file needs no hole search).
    std::int64_t OpenedSize() const { return FOpenedSize; }
    bool MayHoldHoles() const { return FMayHoldHoles; }
    const std::string& Path() const { return FPath; }
    const std::string& FileName() const { return FFileName; }

    std::int32_t Read(void* Buffer, std::int32_t Count) override;
    std::int32_t Write(const void* Buffer, std::int32_t Count) override;
    std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) override;
    void SetSize(std::int64_t NewSize) override;
    std::int64_t GetSize() override;

    std::int32_t ReadAt(std::int64_t Position, void* Buffer, std::int32_t Count) override;
    // A stream over the same open file with a position of its own (it reads at positions and
    // writes nothing); the file stays open while any of them lives.
    std::unique_ptr<TStream> clone() override;
    std::string GetPath() override;
    std::string GetFileName() override { return FFileName; }

private:
    struct CloneOf {};
    TZelFileStream(CloneOf, const TZelFileStream& Original);

    // Closes the file when the last stream sharing it goes.
    std::shared_ptr<const int> FDescriptor;
    int FHandle = -1;
    bool FClone = false;
    std::int64_t FClonePosition = 0;
    std::int64_t FOpenedSize = 0;
    bool FMayHoldHoles = false;
    std::string FPath;
    std::string FFileName;
};

} // namespace pelvor
