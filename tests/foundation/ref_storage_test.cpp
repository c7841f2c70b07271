/*
 * Exercises TRefStorage, which holds pointers to objects owned elsewhere and finds them again by
 * their class. A record may carry a change event, which NotifyChange calls with the sender and the
 * stored pointer. The tests cover replacing and removing records, the order of events, calls back
 * into the storage from an event, and use from several threads.
 */
#include "foundation/ref_storage.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace pelvor {
namespace ref_storage_test {

struct Catalogue {
    std::string name;
};
struct Player {
    int volume = 0;
};

TEST(RefStorageTest, KeepsOneObjectPerClass) {
    TRefStorage storage;
    Catalogue first{"first"}, second{"second"};
    Catalogue* found = nullptr;
    // The class looked for comes from the type of the pointer passed in.
    EXPECT_FALSE(storage.findRef(found));
    EXPECT_EQ(found, nullptr);

    storage.AddRef(&first);
    // A second object of the same class takes the place of the first.
    storage.AddRef(&second);
    ASSERT_TRUE(storage.findRef(found));
    EXPECT_EQ(found, &second);

    Player player;
    storage.AddRef(&player);
    storage.RemoveRef<Catalogue>();
    EXPECT_FALSE(storage.findRef(found));
    Player* foundPlayer = nullptr;
    ASSERT_TRUE(storage.findRef(foundPlayer));
    EXPECT_EQ(foundPlayer, &player);

    storage.Clear();
    EXPECT_FALSE(storage.findRef(foundPlayer));
}

TEST(RefStorageTest, NotifiesNewestFirstAndSkipsRecordsWithoutEvent) {
    TRefStorage storage;
    storage.NotifyChange(nullptr); // empty: nothing happens

    Catalogue catalogue;
    Player player;
    struct Silent {
    } silent;
    std::vector<void*> notified;
    const int from = 0;
    auto record = [&](const void* sender, void* ref) {
        EXPECT_EQ(sender, &from);
        notified.push_back(ref);
    };
    storage.AddRef(&catalogue, record);
    storage.AddRef(&silent);
    storage.AddRef(&player, record);
    storage.NotifyChange(&from);
    // The player was added last and comes first; the silent record between the two has no event
    // and is passed over.
    EXPECT_EQ(notified, (std::vector<void*>{&player, &catalogue}));
}

TEST(RefStorageTest, AChangeEventMayUseTheStorageOnItsThread) {
    TRefStorage storage;
    Catalogue catalogue;
    Player player;
    // The player's event has already run when this one is called. It then removes the player's
    // record while the notification is still under way, so a lock held during the call must let
    // the same thread in again.
    storage.AddRef(&catalogue, [&](const void*, void*) {
        Player* found = nullptr;
        EXPECT_TRUE(storage.findRef(found));
        storage.RemoveRef<Player>();
    });
    storage.AddRef(&player, [](const void*, void*) {});
    storage.NotifyChange(nullptr);
    Player* found = nullptr;
    EXPECT_FALSE(storage.findRef(found));
}

TEST(RefStorageTest, ServesSeveralThreads) {
    TRefStorage storage;
    Catalogue catalogue;
    std::atomic<int> notifications{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 500; ++i) {
                // All threads replace the one Catalogue record. It must not be missing for a
                // moment during a replacement: each NotifyChange has to find exactly one event for
                // the total to reach 4 * 500 = 2000.
                storage.AddRef(&catalogue, [&](const void*, void*) { ++notifications; });
                Catalogue* found = nullptr;
                EXPECT_TRUE(storage.findRef(found));
                storage.NotifyChange(nullptr);
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(notifications.load(), 4 * 500);
}

} // namespace ref_storage_test
} // namespace pelvor
