// The update check: TZELTrayUpdater, a component of the main window, knows the running
// product through its TSoftwareObject, which fetches the product's update-information file
// from the maker's site, compares the version found there with the installed one, keeps the
// result and the time of the check in the product's registry key, shows the outcome in the
// update dialog and, after a successful check, tells the site once per run that the
// product is used (only once the computer has a stored id).
#pragma once

#include <QPointer>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/update_check.h"
#include "app/update_check_store.h"
#include "foundation/zel_product.h"

namespace pelvor {

class TFrm_ZELTrayUpdater;
class TUrlAnalyzer;
class TZELTrayUpdater;

using TUpdateCheckingEvent = std::function<void(E_LastUpdateState aState)>;

// What the updater works with; tests replace the product, the arguments and the folder.
struct TUpdaterEnvironment {
    // Null when the running product is not known: the updater then does not set itself up.
    const TZelProduct* Product = &RunningProduct();
    // The program's arguments ("-co" writes the update-information file).
    std::vector<std::string> Arguments;
    // The folder of the update-information file that "-co" writes; empty: the program's.
    std::filesystem::path ProgramFolder;
};

class TSoftwareObject {
public:
    explicit TSoftwareObject(TZELTrayUpdater& root);
    ~TSoftwareObject();
    TSoftwareObject(const TSoftwareObject&) = delete;
    TSoftwareObject& operator=(const TSoftwareObject&) = delete;

    // Starts a check: a forced one at once (showing the update dialog), an automatic one
    // only once the poll period has passed. True when a check was started.
    bool CheckForUpdate(bool aForce);
    // True when the poll period has passed since the last successful check.
    bool InPollPeriod();
    bool ShouldCheck() const { return !FUpdateChecked; }
    // The usage request's address; empty while a fact is missing.
    std::string WebHit() const;

    const TZelProduct& Product() const;
    const std::string& Version() const { return FVersion; }
    const std::string& OnlineVersion() const { return FOnlineVersion; }
    E_LastUpdateState LastUpdateState() const { return FLastUpdateState; }
    const std::string& LastServerResponse() const { return FLastServerResponse; }
    bool Forced() const { return FForced; }
    // The days between automatic checks (0, 7 or 30), and setting them (stored at once).
    int PollPeriod();
    void SetPollPeriod(int days);

private:
    void SetLastUpdateState(E_LastUpdateState aState);
    void DoPageRead(TUrlAnalyzer& reader);
    void TakePage(const TUrlAnalyzer& reader);
    void SendUsageRequest();

    TZELTrayUpdater& FRoot;
    TUpdateCheckStore FStore;
    E_LastUpdateState FLastUpdateState = LUS_NeverDone;
    QPointer<TUrlAnalyzer> FHTMReader;
    QPointer<TUrlAnalyzer> FHitReader;
    bool FUpdateChecked = false;
    bool FHitSent = false;
    std::string FVersion;
    std::string FOnlineVersion;
    std::string FLastServerResponse;
    bool FForced = false;
};

class TZELTrayUpdater {
public:
    static constexpr int kDefaultPollPeriod = 7;

    explicit TZELTrayUpdater(TUpdaterEnvironment environment);
    ~TZELTrayUpdater();

    // Sets the updater up (after its owner has loaded): the software object, the languages,
    // the computer id, and the "-co" switch. Without a known product it only says so.
    void Loaded();
    // Forwards to the software object; false before set-up.
    bool CheckForUpdate(bool ForceCheck);
    // Puts the running version on top of the update-information file in the program's
    // folder; false when the file could not be written.
    bool WriteUpdateFile();

    // Null before set-up.
    TSoftwareObject* Software() const { return FSoftware.get(); }
    const TZelProduct* Product() const { return FEnvironment.Product; }
    // "{...}"; empty while the computer has no stored id.
    const std::string& ComputerGUID() const { return FComputerGUID; }
    const std::string& OSLang() const { return FOSLang; }
    const std::string& AppLang() const { return FAppLang; }
    int DefaultPollPeriod() const { return FDefaultPollPeriod; }

    // The dialog that shows the check; may be null.
    void SetUpdateForm(TFrm_ZELTrayUpdater* form) { FForm = form; }
    TFrm_ZELTrayUpdater* UpdateForm() const { return FForm; }

    // Every change of the check's state.
    TUpdateCheckingEvent OnUpddateChecking;

private:
    TUpdaterEnvironment FEnvironment;
    std::string FComputerGUID;
    std::unique_ptr<TSoftwareObject> FSoftware;
    std::string FOSLang;
    std::string FAppLang;
    int FDefaultPollPeriod = kDefaultPollPeriod;
    TFrm_ZELTrayUpdater* FForm = nullptr;
};

} // namespace pelvor
