// Runs a check as an unprivileged user would see it: a test run as root (as CI runs) would
// read every file whatever its permissions, so the check runs on a thread of its own whose
// file-system identity is the user "nobody". Credentials are per thread in Linux, and the raw
// system calls below (unlike the C library's set*id, which change every thread) touch only
// that thread; changing the file-system user from root clears the thread's file capabilities,
// so permissions hold for it. No fork: a child of a process with threads can wait for ever on
// a lock another thread held at the fork.
#pragma once

#include <pwd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <exception>
#include <functional>
#include <string>
#include <thread>

namespace pelvor::test {

// What `check` answered as "nobody", or a text saying why it could not run unprivileged.
inline std::string AsAnUnprivilegedUser(const std::function<std::string()>& check) {
    const passwd* nobody = getpwnam("nobody");
    if (geteuid() == 0 && !nobody) return "no user nobody for the unprivileged check";
    std::string said;
    std::thread unprivileged([&] {
        if (geteuid() == 0) {
            syscall(SYS_setgroups, 0, nullptr);
            syscall(SYS_setfsgid, nobody->pw_gid);
            syscall(SYS_setfsuid, nobody->pw_uid);
            if (syscall(SYS_setfsuid, -1) != static_cast<long>(nobody->pw_uid)) {
                said = "still privileged";
                return;
            }
        }
        try {
            said = check();
        } catch (const std::exception& error) {
            said = std::string("the unprivileged check failed: ") + error.what();
        }
    });
    unprivileged.join();
    return said;
}

} // namespace pelvor::test
