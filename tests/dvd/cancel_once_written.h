// Cancelling a menu run from another thread once it is at work: its menu VOB holds bytes
// only while a page is being written.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <optional>
#include <thread>

namespace pelvor::dvd_test {

// Far more than a cancelled page takes to stop, far less than a page of ten minutes takes to
// encode.
inline constexpr std::chrono::seconds kCancelledPageStops{30};

// Calls `cancel` from a thread of its own once `file` holds bytes; the future holds when.
// After two minutes without bytes it cancels all the same and holds none.
inline std::future<std::optional<std::chrono::steady_clock::time_point>>
CancelOnceWritten(std::filesystem::path file, std::function<void()> cancel) {
    return std::async(std::launch::async, [file = std::move(file), cancel = std::move(cancel)] {
        const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(2);
        std::error_code error;
        while (std::filesystem::file_size(file, error) == 0 || error) {
            if (std::chrono::steady_clock::now() > give_up) {
                cancel();
                return std::optional<std::chrono::steady_clock::time_point>();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        const auto at = std::chrono::steady_clock::now();
        cancel();
        return std::optional(at);
    });
}

} // namespace pelvor::dvd_test
