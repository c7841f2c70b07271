// Cancelling a menu run from another thread once it is at work: its menu VOB holds bytes
// only while a page is being written.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>

namespace pelvor::dvd_test {

// Runs `work` (a menu run, or a job that makes menus) while another thread calls `cancel`
// once `file` holds bytes, and answers what `work` answered. The test fails when the file
// got no bytes within two minutes (`cancel` is called all the same) or when `work` went on
// for long after the cancel: far longer than a cancelled page takes to stop, far shorter
// than the pages of ten minutes these runs are given take to encode.
inline bool RunCancelledOnceWritten(const std::filesystem::path& file,
                                    const std::function<void()>& cancel,
                                    const std::function<bool()>& work) {
    using Clock = std::chrono::steady_clock;
    const auto written = [&file] {
        std::error_code error;
        const auto size = std::filesystem::file_size(file, error);
        return !error && size > 0;
    };
    auto cancelled_at = std::async(std::launch::async, [&] {
        const auto give_up = Clock::now() + std::chrono::minutes(2);
        bool at_work = false;
        while (!(at_work = written()) && Clock::now() < give_up)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        const auto at = Clock::now();
        cancel();
        return at_work ? at : Clock::time_point::max();
    });
    const bool result = work();
    const auto ended = Clock::now();
    const auto at = cancelled_at.get();
    EXPECT_NE(at, Clock::time_point::max()) << file << " got no bytes";
    if (at != Clock::time_point::max()) {
        EXPECT_LT(ended - at, std::chrono::seconds(30));
    }
    return result;
}

} // namespace pelvor::dvd_test
