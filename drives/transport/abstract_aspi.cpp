/*
 * Prepares what a device connector starts with: the creating thread's id, whether SPTI locking is
 * allowed, and a lock name made of program name and process id. Later device changes come in
 * through DeviceArrivalOrRemoval, which refreshes the online status before it calls the listener.
 */
#include "drives/transport/abstract_aspi.h"

#include <unistd.h>

#include <filesystem>
#include <system_error>

#include "foundation/format.h"
#include "platform/registry.h"

namespace pelvor {
namespace {

bool LockNameCharacter(char c) {
    return c == ',' || c == '-' || c == '.' || (c >= '0' && c <= ':') || c == ';' ||
           (c >= 'A' && c <= 'Z') || c == '_' || (c >= 'a' && c <= 'z');
}

std::string ProgramFileName() {
    // The link names the running executable; if it cannot be read, a fixed name stands in.
    std::error_code error;
    const auto exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string("pelvor") : exe.filename().string();
}

} // namespace

// Drops characters LockNameCharacter refuses and stops at 63. Program "my app" with process 1234
// gives "myapp_001234".
std::string MakeLockName(const std::string& programFile, std::int64_t processId) {
    std::string name;
    for (const char c : SafeFormat("%s_%.6d", programFile, processId))
        if (LockNameCharacter(c) && name.size() < 63) name += c;
    return name;
}

TAbstractAspi::TAbstractAspi() : FThreadId(std::this_thread::get_id()) {
    Check_Spti_Lock_Support();
    FLockName = MakeLockName(ProgramFileName(), getpid());
}

void TAbstractAspi::DeviceArrivalOrRemoval() {
    RefreshDevicesOnlineStatus();
    if (FOnDeviceArrivalOrRemoval) FOnDeviceArrivalOrRemoval(*this);
}

// Locking counts as supported unless the registry value exists and is not zero; a missing key or
// value leaves it on.
bool TAbstractAspi::Check_Spti_Lock_Support() {
    FSupport_Spti_Locking = false;
    platform::TRegistry registry(platform::RegistryHive::CurrentUser);
    if (registry.OpenKeyReadOnly("\\Software\\Zel\\Doziroz_IDI") &&
        registry.KeyExists("CheckSptiLocking") && registry.OpenKeyReadOnly("CheckSptiLocking") &&
        registry.ReadInteger("NoSptiLocking").value_or(0) != 0)
        return false;
    FSupport_Spti_Locking = true;
    return true;
}

} // namespace pelvor
