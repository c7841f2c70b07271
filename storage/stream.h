// The system's base stream class: what every file, image, cluster and disc stream is to the
// code that reads and writes bytes.
#pragma once

#include <cstdint>
#include <stdexcept>

namespace pelvor {

enum class TSeekOrigin { soBeginning, soCurrent, soEnd };

// Raised by the exact-length transfers and by stream constructors that cannot work.
class EStreamError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};
class EReadError : public EStreamError {
public:
    using EStreamError::EStreamError;
};
class EWriteError : public EStreamError {
public:
    using EStreamError::EStreamError;
};

class TStream {
public:
    virtual ~TStream() = default;

    // Bytes transferred at the current position: fewer than Count at the end of the data,
    // 0 when nothing is left, -1 on an input/output error.
    virtual std::int32_t Read(void* Buffer, std::int32_t Count) = 0;
    virtual std::int32_t Write(const void* Buffer, std::int32_t Count) = 0;
    // Moves the position and answers the new one.
    virtual std::int64_t Seek(std::int64_t Offset, TSeekOrigin Origin) = 0;
    // Truncates or extends the stream.
    virtual void SetSize(std::int64_t NewSize) = 0;
    virtual std::int64_t GetSize();

    std::int64_t Position() { return Seek(0, TSeekOrigin::soCurrent); }
    void SetPosition(std::int64_t Pos) { Seek(Pos, TSeekOrigin::soBeginning); }

    // Transfer exactly Count bytes or raise EReadError / EWriteError.
    void ReadBuffer(void* Buffer, std::int32_t Count);
    void WriteBuffer(const void* Buffer, std::int32_t Count);
};

} // namespace pelvor
