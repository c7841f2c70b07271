/*
 * Checks a broadcast bus that delivers names through Unix datagram sockets in a folder set by
 * PELVOR_RUNTIME_DIR. The fixture points that variable into a fresh scratch folder for each test,
 * so listeners and broadcasts find each other there and nowhere else. A listener hands received
 * names to an Inbox, and the test waits on it. The count a broadcast returns is compared with the
 * number of live listeners.
 */
#include "platform/notification_bus.h"

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <gtest/gtest.h>
#include <mutex>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include "tests/common/scratch_folder.h"

namespace pelvor::platform {
namespace notification_bus_test {

// Collects what a listener receives.
class Inbox {
public:
    // The handler keeps a pointer to this inbox, so the inbox must outlive its listener; the tests
    // declare it first.
    TNotificationListener::Handler Handler() {
        return [this](const std::string& name) {
            std::lock_guard lock(mutex_);
            names_.push_back(name);
            changed_.notify_all();
        };
    }
    // Returns early once count names are in, else after ten seconds with what has come, so a lost
    // message fails the comparison instead of hanging the test.
    std::vector<std::string> WaitFor(std::size_t count) {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(10), [&] { return names_.size() >= count; });
        return names_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> names_;
};

class NotificationBusTest : public testing::Test {
protected:
    void SetUp() override { setenv("PELVOR_RUNTIME_DIR", (dir_ / "bus").c_str(), 1); }
    void TearDown() override { unsetenv("PELVOR_RUNTIME_DIR"); }
    test::ScratchFolder dir_;
};

TEST_F(NotificationBusTest, BroadcastReachesEveryListener) {
    Inbox first, second;
    TNotificationListener a(first.Handler()), b(second.Handler());
    ASSERT_TRUE(a.Listening());
    ASSERT_TRUE(b.Listening());
    EXPECT_EQ(BroadcastNotification("DUVA_SETTINGS_HAS_CHANGED"), 2);
    EXPECT_EQ(BroadcastNotification("OTHER"), 2);
    const std::vector<std::string> expected = {"DUVA_SETTINGS_HAS_CHANGED", "OTHER"};
    EXPECT_EQ(first.WaitFor(2), expected);
    EXPECT_EQ(second.WaitFor(2), expected);
    struct stat st {};
    ASSERT_EQ(::stat((dir_ / "bus").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

TEST_F(NotificationBusTest, ListenersThatHaveGoneAreForgotten) {
    {
        Inbox inbox;
        TNotificationListener gone(inbox.Handler());
    }
    // A socket left behind by a process that ended without removing it.
    std::filesystem::create_directories(dir_ / "bus");
    const int fd = ::socket(AF_UNIX, SOCK_DGRAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string stale = (dir_ / "bus" / "1-0.sock").string();
    std::strcpy(address.sun_path, stale.c_str());
    // bind creates the socket file and close leaves it there, with nobody to receive; the
    // broadcast must then count 0 and delete the file.
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    EXPECT_EQ(BroadcastNotification("X"), 0);
    EXPECT_FALSE(std::filesystem::exists(stale));
    EXPECT_TRUE(std::filesystem::is_empty(dir_ / "bus"));
}

TEST_F(NotificationBusTest, RegisteredNumbersAreStableAndInRange) {
    const std::uint32_t n = RegisterNotification("DUVA_SETTINGS_HAS_CHANGED");
    EXPECT_EQ(n, RegisterNotification("DUVA_SETTINGS_HAS_CHANGED"));
    EXPECT_NE(n, RegisterNotification("ZEL_WM_BUFFERSIGNALEND"));
    // The same range that RegisterWindowMessage uses on Windows.
    EXPECT_GE(n, 0xC000u);
    EXPECT_LE(n, 0xFFFFu);
    EXPECT_EQ(BroadcastNotification(""), 0);
    EXPECT_EQ(BroadcastNotification(std::string(300, 'x')), 0);
}

} // namespace notification_bus_test
} // namespace pelvor::platform
