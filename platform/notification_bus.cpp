/*
 * Carries short names between the processes of one user over datagram sockets that appear as files
 * in a shared folder. A broadcast walks that folder and sends the name to the socket files it
 * finds, so the folder itself is the list of listeners. A listener binds a file of its own there
 * and then runs Receive on a thread, which waits on the socket and on an eventfd; the destructor
 * signals the eventfd, joins the thread and then removes the file. Both sides call PrepareFolder
 * first and give up when it fails.
 */
#include "platform/notification_bus.h"

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace pelvor::platform {
namespace {

constexpr std::string_view kSocketSuffix = ".sock";
constexpr std::size_t kMaxNameLength = 256;

std::filesystem::path EnvFolder(const char* variable) {
    const char* value = std::getenv(variable);
    return value && *value ? std::filesystem::path(value) : std::filesystem::path();
}

// Creates the folder for the user alone; false when it exists with other rights or owner,
// since anyone able to write there could impersonate a listener.
bool PrepareFolder(const std::filesystem::path& folder) {
    std::error_code error;
    std::filesystem::create_directories(folder, error);
    struct stat st {};
    if (::stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != ::getuid())
        return false;
    // A folder made under a umask of 022 has mode 0755, and 0755 & 077 = 055, so it is narrowed to
    // 0700 here. Wide rights alone are thus corrected; the call fails only if chmod does.
    if ((st.st_mode & 077) != 0) return ::chmod(folder.c_str(), 0700) == 0;
    return true;
}

bool MakeAddress(const std::filesystem::path& path, sockaddr_un& address) {
    const std::string text = path.string();
    // The terminating zero must fit too: with the 108 bytes Linux gives sun_path, 107 characters
    // pass and 108 are refused.
    if (text.size() >= sizeof(address.sun_path)) return false;
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, text.c_str(), text.size() + 1);
    return true;
}

std::filesystem::path NewSocketPath() {
    // Tells apart several listeners of one process, which share the process id, as in 4711-0.sock
    // and 4711-1.sock.
    static std::atomic<unsigned> counter{0};
    return NotificationBusFolder() / (std::to_string(::getpid()) + "-" + std::to_string(counter++) +
                                      std::string(kSocketSuffix));
}

} // namespace

std::uint32_t RegisterNotification(std::string_view name) {
    std::uint32_t hash = 2166136261u; // FNV-1a
    for (char c : name) {
        // Without the cast a byte above 7Fh would be sign-extended where char is signed, and the
        // number would depend on the platform.
        hash ^= static_cast<unsigned char>(c);
        hash *= 16777619u;
    }
    // The remainder is at most 3FFFh, so the sum stays within C000h to FFFFh. Different names can
    // share a number.
    return 0xC000u + hash % 0x4000u;
}

std::filesystem::path NotificationBusFolder() {
    if (auto folder = EnvFolder("PELVOR_RUNTIME_DIR"); !folder.empty()) return folder;
    if (auto runtime = EnvFolder("XDG_RUNTIME_DIR"); !runtime.empty())
        return runtime / "pelvor-bus";
    return std::filesystem::temp_directory_path() / ("pelvor-bus-" + std::to_string(::getuid()));
}

int BroadcastNotification(std::string_view name) {
    const std::filesystem::path folder = NotificationBusFolder();
    if (name.empty() || name.size() > kMaxNameLength || !PrepareFolder(folder)) return 0;
    const int sender = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (sender < 0) return 0;
    int reached = 0;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        if (entry.path().extension() != kSocketSuffix) continue;
        sockaddr_un address{};
        if (!MakeAddress(entry.path(), address)) continue;
        // MSG_DONTWAIT keeps a listener with a full queue from holding up the broadcast. It misses
        // this notification and is not counted, but its socket file stays.
        const ssize_t sent = ::sendto(sender, name.data(), name.size(), MSG_DONTWAIT,
                                      reinterpret_cast<const sockaddr*>(&address), sizeof address);
        if (sent == static_cast<ssize_t>(name.size())) ++reached;
        // Nobody receives on it any more: its process has ended without removing it.
        else if (sent < 0 && errno == ECONNREFUSED)
            std::filesystem::remove(entry.path(), error);
    }
    ::close(sender);
    return reached;
}

TNotificationListener::TNotificationListener(Handler handler) : handler_(std::move(handler)) {
    if (!PrepareFolder(NotificationBusFolder())) return;
    path_ = NewSocketPath();
    sockaddr_un address{};
    if (!MakeAddress(path_, address)) return;
    socket_ = ::socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    if (socket_ < 0 || wake_ < 0 ||
        ::bind(socket_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        if (socket_ >= 0) ::close(socket_);
        if (wake_ >= 0) ::close(wake_);
        socket_ = wake_ = -1;
        return;
    }
    // Started last, because Receive uses handler_, socket_ and wake_ without a lock.
    thread_ = std::thread([this] { Receive(); });
}

TNotificationListener::~TNotificationListener() {
    if (socket_ < 0) return;
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(wake_, &one, sizeof one);
    // The descriptors are closed only after the join, since the thread polls them until then. The
    // join also waits for a running handler, so a handler must not destroy its own listener.
    thread_.join();
    std::error_code error;
    std::filesystem::remove(path_, error);
    ::close(socket_);
    ::close(wake_);
}

void TNotificationListener::Receive() {
    pollfd fds[2] = {{socket_, POLLIN, 0}, {wake_, POLLIN, 0}};
    // The spare byte exposes names that are too long: a datagram of 257 bytes or more fills the
    // buffer and fails the length check below.
    char buffer[kMaxNameLength + 1];
    for (;;) {
        if (::poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the socket, so a listener that is ending drops what is still queued.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t n = ::recv(socket_, buffer, sizeof buffer, MSG_DONTWAIT);
        // Longer datagrams are truncated and are no notification of ours.
        if (n <= 0 || static_cast<std::size_t>(n) > kMaxNameLength) continue;
        if (handler_) handler_(std::string(buffer, static_cast<std::size_t>(n)));
    }
}

} // namespace pelvor::platform
