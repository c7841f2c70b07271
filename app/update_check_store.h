// What the update check keeps in the registry: under the product's key of the current user's
// hive the time of the last successful check, the version found then, the poll period and
// the application's language; and the computer's id under "Software\Quessel" of both hives.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "foundation/date_time.h"

namespace pelvor {

class TUpdateCheckStore {
public:
    // `product_key`: the product's key ("\Software\Zel\Pelvor\5.0"); `default_period`: the
    // poll period written when none is stored.
    explicit TUpdateCheckStore(std::string product_key, int default_period = 7);

    std::optional<std::string> LastWebVersion() const;
    void SetLastWebVersion(const std::string& version);
    // Nothing when the value is missing or not a stored time.
    std::optional<TDateTime> LastCheck() const;
    void SetLastCheck(TDateTime when);
    // The stored period as 0, 7 or 30; the default, written, when none is stored.
    int PollPeriod();
    void SetPollPeriod(int days);
    std::optional<std::uint32_t> AppLanguage() const;
    // True when the poll period has passed since the last check; a first call stores now as
    // the last check, so a first run with a period waits for it.
    bool InPollPeriod(TDateTime now);

private:
    std::string FKey;
    int FDefaultPollPeriod;
};

// The computer's stored id: the machine hive's when it holds one; otherwise the user hive's
// or a new one is written to the machine hive for later runs (no error when that is not
// allowed) and the answer is empty: a computer sends its id only once it is stored.
std::string LoadComputerId();

} // namespace pelvor
