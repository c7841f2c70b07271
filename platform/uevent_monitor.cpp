/*
 * A thread sleeps in poll() on a netlink socket and a pipe, parses each kernel message and calls
 * changed_, on that same thread, when the message concerns an optical drive. The pipe serves to
 * wake the thread for the destructor. A negative socket_ means that setup failed and no thread was
 * started, so the destructor has nothing to undo.
 */
#include "platform/uevent_monitor.h"

#include <fcntl.h>
#include <linux/netlink.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <string_view>

namespace pelvor::platform {
namespace {

constexpr unsigned kKernelEvents = 1; // the kernel's multicast group

} // namespace

bool IsOpticalDriveEvent(std::span<const char> message) {
    std::string_view action, subsystem, name;
    std::string_view rest(message.data(), message.size());
    bool first = true;
    while (!rest.empty()) {
        const auto end = rest.find('\0');
        const std::string_view field = rest.substr(0, end);
        // A last field without a closing NUL is still taken whole, and then ends the loop.
        rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
        if (first) { // "add@/devices/..." header
            first = false;
            continue;
        }
        if (field.starts_with("ACTION=")) action = field.substr(7);
        if (field.starts_with("SUBSYSTEM=")) subsystem = field.substr(10);
        if (field.starts_with("DEVNAME=")) name = field.substr(8);
    }
    const auto slash = name.rfind('/');
    // Keeps what follows the last slash, so "/dev/sr0" and "sr0" are both matched as "sr0".
    if (slash != std::string_view::npos) name = name.substr(slash + 1);
    return subsystem == "block" && name.starts_with("sr") &&
           (action == "add" || action == "remove" || action == "change");
}

UeventMonitor::UeventMonitor(std::function<void()> changed) : changed_(std::move(changed)) {
    socket_ = socket(AF_NETLINK, SOCK_DGRAM | SOCK_CLOEXEC, NETLINK_KOBJECT_UEVENT);
    if (socket_ < 0) return;
    sockaddr_nl address{};
    address.nl_family = AF_NETLINK;
    address.nl_groups = kKernelEvents;
    if (bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof address) < 0 ||
        pipe2(stopPipe_, O_CLOEXEC) < 0) {
        close(socket_);
        socket_ = -1;
        return;
    }
    thread_ = std::thread([this] { Run(); });
}

UeventMonitor::~UeventMonitor() {
    if (socket_ < 0) return;
    const char stop = 1;
    (void)!write(stopPipe_[1], &stop, 1);
    // The thread must be gone before its descriptors are closed, or it could poll a number that
    // has since been reused.
    thread_.join();
    close(stopPipe_[0]);
    close(stopPipe_[1]);
    close(socket_);
}

void UeventMonitor::Run() {
    std::array<char, 8192> buffer{};
    for (;;) {
        std::array<pollfd, 2> waits{{{socket_, POLLIN, 0}, {stopPipe_[0], POLLIN, 0}}};
        if (poll(waits.data(), waits.size(), -1) < 0) continue;
        // The pipe is looked at first, so a waiting event cannot hold up the stop. With the pipe
        // quiet, poll() returned because of the socket, and recv() has something to report.
        if (waits[1].revents) return;
        const ssize_t length = recv(socket_, buffer.data(), buffer.size(), 0);
        if (length > 0 &&
            IsOpticalDriveEvent(std::span(buffer.data(), static_cast<std::size_t>(length))))
            changed_();
    }
}

} // namespace pelvor::platform
