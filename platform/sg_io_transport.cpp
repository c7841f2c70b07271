/*
 * Wraps one open device node and turns each ScsiCommand into a blocking SG_IO ioctl. Open probes
 * the node before it builds the object, so an instance owns a valid descriptor until its
 * destructor closes it. SendCommand works on local copies of the command block and sense bytes,
 * and holds the mutex just for the ioctl itself.
 */
#include "platform/sg_io_transport.h"

#include <fcntl.h>
#include <scsi/sg.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <array>

namespace pelvor::platform {
namespace {

constexpr unsigned char kScsiCheckCondition = 0x02; // SCSI status byte
constexpr std::uint32_t kSgDefaultTimeoutMs = 30000;

int Direction(ScsiDataDirection direction) {
    switch (direction) {
    case ScsiDataDirection::FromDevice:
        return SG_DXFER_FROM_DEV;
    case ScsiDataDirection::ToDevice:
        return SG_DXFER_TO_DEV;
    default:
        return SG_DXFER_NONE;
    }
}

} // namespace

std::shared_ptr<SgIoTransport> SgIoTransport::Open(const std::filesystem::path& node) {
    int fd = open(node.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) fd = open(node.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return nullptr;
    int version = 0;
    // The sg driver reports 3.0.0 as 30000, and sg_io_hdr_t belongs to version 3 of its interface,
    // so a lower number is refused.
    if (ioctl(fd, SG_GET_VERSION_NUM, &version) < 0 || version < 30000) {
        close(fd);
        return nullptr;
    }
    return std::shared_ptr<SgIoTransport>(new SgIoTransport(fd, node.string()));
}

SgIoTransport::~SgIoTransport() {
    close(fd_);
}

bool SgIoTransport::SendCommand(const ScsiCommand& command) {
    std::fill(command.sense.begin(), command.sense.end(), std::uint8_t{0});
    // The local block holds 16 bytes; a longer one is refused here, before the copy below could
    // overrun it.
    if (command.cdb.empty() || command.cdb.size() > 16) return false;
    std::array<unsigned char, 16> cdb{};
    std::copy(command.cdb.begin(), command.cdb.end(), cdb.begin());
    std::array<unsigned char, 64> sense{};

    sg_io_hdr_t request{};
    request.interface_id = 'S';
    request.cmdp = cdb.data();
    request.cmd_len = static_cast<unsigned char>(command.cdb.size());
    // A missing buffer or a zero length turns the command into one without data, whatever
    // direction the caller named.
    request.dxfer_direction =
        command.data && command.dataLength ? Direction(command.direction) : SG_DXFER_NONE;
    if (request.dxfer_direction != SG_DXFER_NONE) {
        request.dxferp = command.data;
        request.dxfer_len = command.dataLength;
    }
    request.sbp = sense.data();
    request.mx_sb_len = sense.size();
    // The command's own time-out, in milliseconds as the kernel takes it.
    request.timeout = command.timeoutMs ? command.timeoutMs : kSgDefaultTimeoutMs;

    int result;
    {
        const std::lock_guard lock(mutex_);
        result = ioctl(fd_, SG_IO, &request);
    }
    if (result < 0) return false;

    // resid is the part that was not moved: 2048 bytes asked with a resid of 512 gives 1536. A
    // negative resid counts as 0. The count is stored for a command that ends in CHECK CONDITION
    // too.
    if (command.transferred && request.dxfer_direction != SG_DXFER_NONE)
        *command.transferred =
            request.dxfer_len - static_cast<unsigned>(std::max(request.resid, 0));
    // SG_INFO_OK: good status and neither the host adapter nor the driver complained.
    if ((request.info & SG_INFO_OK_MASK) == SG_INFO_OK) return true;
    // Copies no more than the kernel wrote and the caller can hold; the rest stays zero from the
    // fill at the top.
    if (request.status == kScsiCheckCondition || request.sb_len_wr > 0)
        std::copy_n(sense.begin(), std::min<std::size_t>(request.sb_len_wr, command.sense.size()),
                    command.sense.begin());
    return false;
}

} // namespace pelvor::platform
