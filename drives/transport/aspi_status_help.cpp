/*
 * Holds a constant table that pairs ASPI status codes with a symbol and a sentence for people to
 * read, and hands it out by reference. There is no lookup here: a caller walks the rows and
 * compares ErrCode itself.
 */
#include "drives/transport/aspi_status_help.h"

namespace pelvor {
namespace {

// The row position is not the code: 0xFF comes first and the rest rise with gaps, so 0xE9 is
// followed by 0xEB and a search for 0xEA finds no row. The size is also part of the return type in
// the header, so both change together when a row is added. A size larger than the number of rows
// would leave zeroed rows at the end, whose code 0 equals that of SS_PENDING.
constexpr std::array<TScsiStatusHelp, 19> kStatusHelp{{
    {"SS_UNKNOWN", 0xFF, "Unknown error code."},
    {"SS_PENDING", 0x00, "Command in progress."},
    {"SS_COMP", 0x01, "Success."},
    {"SS_ABORTED", 0x02, "Aborted."},
    {"SS_ERR", 0x04, "Status report there is a host adapter, bus, or target error."},
    {"SS_INVALID_CMD", 0x80, "Command sent is invalid."},
    {"SS_INVALID_HA", 0x81, "Host Adapter ID is invalid."},
    {"SS_NO_DEVICE", 0x82, "There is no detected device on this computer."},
    {"SS_INVALID_SRB", 0xE0, "Command improperly formed, with invalid parameters."},
    {"SS_BUFFER_ALIGN", 0xE1, "The memory alignment requirements for buffers has not been met."},
    {"SS_ILLEGAL_MODE", 0xE2, "Aspi for Win32 can't run from a windows 3.1x system"},
    {"SS_NO_ASPI", 0xE3,
     "The ASPI library is present but its helper driver is missing (VWIN32.VXD or APIX.VXD on "
     "Windows 9x, ASPI32.SYS on Windows NT), the installation is invalid, or resources "
     "conflict."},
    {"SS_FAILED_INIT", 0xE4,
     "ASPI failed in a general way while initialising or running. This usually points to an "
     "unstable system."},
    {"SS_ASPI_IS_BUSY", 0xE5,
     "ASPI has not enough resources for the command at this moment. The condition is "
     "temporary: the command may be retried later."},
    {"SS_BUFFER_TO_BIG", 0xE6,
     "The code indicates that the buffer associated with the command did not meet internal "
     "operating system constraints for a valid transfer buffer."},
    {"SS_MISMATCHED_COMPONENTS", 0xE7,
     "The installed ASPI components carry different version numbers. Remove all of them and "
     "install one consistent set again."},
    {"SS_NO_ADAPTERS", 0xE8,
     "ASPI has initialized successfully, but there are no host adapters on the system. It is "
     "still possible that an adapter may become active through Plug and Play"},
    {"SS_INSUFFICIENT_RESOURCES", 0xE9,
     "There are not enough system resources (memory, event handles, critical sections) to "
     "initialise ASPI."},
    {"SS_INVALID_ASPI", 0xEB, "The ASPI layer is inconsistent, invalid or modified"},
}};

} // namespace

const std::array<TScsiStatusHelp, 19>& AspiStatusHelp() {
    // The table has static storage and its views point at string literals, so the reference and
    // the texts stay valid for the whole run.
    return kStatusHelp;
}

} // namespace pelvor
