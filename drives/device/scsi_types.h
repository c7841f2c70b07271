// The enumerations the device and connector classes publish.
#pragma once

#include <cstdint>

namespace pelvor {

// Names the readiness, busy, interface, hook and exclusive-use states, one byte each. No
// enumerator has an explicit value, so each type counts from 0 in declaration order, and inserting
// or moving a name changes the numbers of those after it.
enum TReadyStatus : std::uint8_t {
    READYSTATUS_NOTREADY,
    READYSTATUS_TRAYOPEN,
    READYSTATUS_CHANGING,
    READYSTATUS_NOMEDIA,
    READYSTATUS_BADMEDIA,
    READYSTATUS_HWFAIL,
    READYSTATUS_READY,
};

enum TDevBusyStatus : std::uint8_t {
    DEV_NOT_BUSY,
    DEV_BUSY_UNKNOWN,
    DEV_MEDIA_CHANGED,
    DEV_PARSING_MEDIA,
    DEV_FORMATTING,
    DEV_REBUILDING,
    DEV_RECALCULATING,
    DEV_OP_IN_PROGRESS,
    DEV_LONG_WRITING,
};

enum SCSI_INTERFACE_TYPE : std::uint8_t {
    SIT_None,
    SIT_AspiDll,
    SIT_Brevanne,
    SIT_Spti,
    SIT_DVD44
};

enum THookType : std::uint8_t {
    HOOK_ABSENT,
    HOOK_INACTIVE,
    HOOK_ACTIVE,
    HOOK_ACTIVE_BAD_SECTOR_SUPPORTED,
};

enum TDeviceExclusiveUseState : std::uint8_t {
    DEU_INACTIVE,
    DEU_EXTERNALLY_OWNED,
    DEU_INTERNALLY_OWNED,
};

} // namespace pelvor
