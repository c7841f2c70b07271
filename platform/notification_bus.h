// Named notifications between the running programs of one user, standing in for registered
// window messages broadcast to every top-level window.
//
// Each listener binds a datagram socket in the user's bus folder; a broadcast sends the
// notification's name to every socket there and removes the sockets of listeners that have
// gone. The folder is private to the user (mode 0700).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <thread>

namespace pelvor::platform {

// The same number for the same name in every process (0xC000 to 0xFFFF, the range of
// registered messages), so a number can be kept as a message identifier.
std::uint32_t RegisterNotification(std::string_view name);

// $PELVOR_RUNTIME_DIR, else $XDG_RUNTIME_DIR/pelvor-bus, else /tmp/pelvor-bus-<uid>.
std::filesystem::path NotificationBusFolder();

// Sends `name` to every listener of the bus, this process's own included. Answers how many
// listeners it reached.
int BroadcastNotification(std::string_view name);

// Receives the notifications of the bus on a thread of its own while it lives. The handler
// runs on that thread; a handler that touches the user interface hands the work over to it.
class TNotificationListener {
public:
    using Handler = std::function<void(const std::string& name)>;

    explicit TNotificationListener(Handler handler);
    ~TNotificationListener();
    TNotificationListener(const TNotificationListener&) = delete;
    TNotificationListener& operator=(const TNotificationListener&) = delete;

    // False when the socket could not be bound; nothing is then received.
    bool Listening() const { return socket_ >= 0; }

private:
    void Receive();

    Handler handler_;
    std::filesystem::path path_;
    int socket_ = -1;
    int wake_ = -1; // an eventfd that ends the receiving thread
    std::thread thread_;
};

} // namespace pelvor::platform
