// Runs a check as an unprivileged user would see it: a test run as root (as CI runs) would
// read every file whatever its permissions, so the check runs in a child process that drops
// to the user "nobody" first. The child answers a text; it never returns into the test.
#pragma once

#include <grp.h>
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

namespace pelvor::test {

// What `check` answered in the child, or a text saying why it could not run unprivileged.
inline std::string AsAnUnprivilegedUser(const std::function<std::string()>& check) {
    int fds[2];
    if (pipe(fds) != 0) return "no pipe for the unprivileged check";
    const pid_t child = fork();
    if (child == 0) {
        close(fds[0]);
        const passwd* nobody = getpwnam("nobody");
        const bool dropped =
            geteuid() != 0 || (nobody && setgroups(0, nullptr) == 0 &&
                               setgid(nobody->pw_gid) == 0 && setuid(nobody->pw_uid) == 0);
        const std::string said = dropped ? check() : "still privileged";
        const bool written =
            write(fds[1], said.data(), said.size()) == static_cast<ssize_t>(said.size());
        _exit(written ? 0 : 1);
    }
    close(fds[1]);
    std::string said;
    char buffer[512];
    for (ssize_t n; (n = read(fds[0], buffer, sizeof buffer)) > 0;)
        said.append(buffer, static_cast<std::size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? said : "the unprivileged check failed";
}

} // namespace pelvor::test
