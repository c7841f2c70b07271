/*
 * Fetches a product's update page, compares the version on it with the running one and reports the
 * outcome. Loaded() has to run first, as it creates the software object that does the work. A
 * check is asynchronous: CheckForUpdate() starts a reader, whose finish callback leads through
 * DoPageRead() to TakePage(), and each step of the way is announced by SetLastUpdateState(). An
 * answer that counts is stored for later runs and followed by a usage request.
 */
#include "app/ui/zel_tray_updater.h"

#include <QUrl>
#include <QUrlQuery>

#include <exception>

#include "app/ui/dialogs/frm_zel_tray_updater.h"
#include "app/ui/url_analyzer.h"
#include "app/update_information_file.h"
#include "foundation/cmd_line.h"
#include "foundation/date_time.h"
#include "foundation/debug_out.h"
#include "foundation/locale_info.h"
#include "foundation/log.h"
#include "platform/user_folders.h"

namespace pelvor {
namespace {

constexpr int kHttpOk = 200;
// The update-information file is a few lines: anything much larger is not one. A site that
// does not answer leaves the dialog waiting no longer than this.
constexpr int kPageSizeLimitKB = 256;
constexpr int kRequestTimeoutSeconds = 60;

} // namespace

// ---- the software object ----

TSoftwareObject::TSoftwareObject(TZELTrayUpdater& root)
    : FRoot(root), FStore(root.Product()->RegistryPath(false, false), root.DefaultPollPeriod()),
      FVersion(root.Product()->FileVersion) {
    // Until a page has been read, the version stored by an earlier check stands in; it is empty if
    // there is none.
    FOnlineVersion = FStore.LastWebVersion().value_or(std::string());
}

// The page reader's callback holds this object, so the reader must not outlive it. A reader that
// was never started is null, and deleting null does nothing.
TSoftwareObject::~TSoftwareObject() {
    // Not inside their own notifications here: the fetchers can go at once.
    delete FHTMReader.data();
    delete FHitReader.data();
}

const TZelProduct& TSoftwareObject::Product() const {
    return *FRoot.Product();
}

bool TSoftwareObject::InPollPeriod() {
    return FStore.InPollPeriod(Now());
}

int TSoftwareObject::PollPeriod() {
    return FStore.PollPeriod();
}

void TSoftwareObject::SetPollPeriod(int days) {
    FStore.SetPollPeriod(days);
}

bool TSoftwareObject::CheckForUpdate(bool aForce) {
    // An unforced check needs both conditions; a forced one skips them and also opens the dialog,
    // before the first state is set. The result true means that a check was started, not that an
    // update exists.
    if (!aForce && !(InPollPeriod() && ShouldCheck())) return false;
    FForced = aForce;
    if (aForce)
        if (TFrm_ZELTrayUpdater* form = FRoot.UpdateForm()) form->Execute(*this);
    SetLastUpdateState(LUS_Started);
    if (FHTMReader) {
        // A check asked for again replaces the one under way.
        FHTMReader->OnGetFinish = nullptr;
        // Deletion waits for the event loop, and the old reader could finish before that; with its
        // callback cleared it can no longer report into the new check.
        FHTMReader->deleteLater();
    }
    FHTMReader = new TUrlAnalyzer(kPageSizeLimitKB, kRequestTimeoutSeconds);
    FHTMReader->OnGetFinish = [this](TUrlAnalyzer& reader) { DoPageRead(reader); };
    FHTMReader->AnalyseUrl(Product().UpdaterFileLink(), AT_GET_HTML);
    return true;
}

void TSoftwareObject::DoPageRead(TUrlAnalyzer& reader) {
    // Cleared before the page is handled, so a check started by a listener meanwhile creates its
    // own reader and leaves this one alone.
    FHTMReader = nullptr;
    // This runs inside the reader's own notification, so it may only be deleted later; TakePage()
    // can still read from it.
    reader.deleteLater();
    // An exception must not travel back into the reader that called; it ends the check as an
    // unreachable server.
    try {
        TakePage(reader);
    } catch (const std::exception& error) {
        AddLogException(error);
        SetLastUpdateState(LUS_ServerNotReachable);
    }
}

// Only a page that was served whole with a version on its first line counts as an answer;
// anything else leaves the stored check as it was.
void TSoftwareObject::TakePage(const TUrlAnalyzer& reader) {
    if (reader.Status() != AZ_FINISH) {
        FLastServerResponse = "HTM file read ERROR";
        SetLastUpdateState(LUS_ServerNotReachable);
        return;
    }
    FLastServerResponse = "HTM file read OK";
    // A finished read may still be an error page: with code 404 the body is not searched for a
    // version, and the check counts as failed.
    const auto version =
        reader.FinalHttpCode() == kHttpOk ? PageVersion(reader.HtmlCode()) : std::nullopt;
    if (!version) {
        SetLastUpdateState(LUS_ServerNotReachable);
        return;
    }
    // Time and version are stored only from here on, so a failed attempt does not pass for a
    // completed check.
    FStore.SetLastCheck(Now());
    FOnlineVersion = *version;
    FStore.SetLastWebVersion(FOnlineVersion);
    // A negative result means the running version is the older one, as with 1.2 against 1.3. Equal
    // or newer versions count as up to date.
    SetLastUpdateState(CompareVersions(FVersion, FOnlineVersion) < 0 ? LUS_UpdateAvailable
                                                                     : LUS_UpToDate);
    SendUsageRequest();
}

std::string TSoftwareObject::WebHit() const {
    const TUsageFacts facts{Product().ProductName, FRoot.ComputerGUID(), Product().ProductID,
                            FRoot.OSLang(),        FRoot.AppLang(),      FVersion};
    const auto items = UsageQueryItems(facts);
    if (items.empty()) return {};
    QUrlQuery query;
    // Values are percent-encoded beforehand because QUrlQuery leaves a plus sign as it is, which
    // many servers read as a blank: "C++" is sent as "C%2B%2B".
    for (const auto& [key, value] : items)
        query.addQueryItem(QString::fromStdString(key), QString::fromLatin1(QUrl::toPercentEncoding(
                                                            QString::fromStdString(value))));
    QUrl url(QString::fromStdString(MakerSite() + std::string(kUsageRequestPath)));
    url.setQuery(query);
    return url.toEncoded().toStdString();
}

// At most one request a run, whether the site answers it or not.
void TSoftwareObject::SendUsageRequest() {
    if (FHitSent) return;
    const std::string hit = WebHit();
    if (hit.empty()) return;
    FHitSent = true;
    FHitReader = new TUrlAnalyzer(kPageSizeLimitKB, kRequestTimeoutSeconds);
    // The answer is not used, so the callback has nothing to do but dispose of the reader.
    FHitReader->OnGetFinish = [](TUrlAnalyzer& reader) { reader.deleteLater(); };
    FHitReader->AnalyseUrl(hit, AT_SIMPLE_GET);
}

void TSoftwareObject::SetLastUpdateState(E_LastUpdateState aState) {
    // Stored before anyone is told, so a listener that asks for the state gets the new one.
    FLastUpdateState = aState;
    if (FRoot.OnUpddateChecking) FRoot.OnUpddateChecking(aState);
    if (TFrm_ZELTrayUpdater* form = FRoot.UpdateForm(); form && form->isVisible())
        form->DoUpdateStateChanged();
}

// ---- the component ----

TZELTrayUpdater::TZELTrayUpdater(TUpdaterEnvironment environment)
    : FEnvironment(std::move(environment)) {}

TZELTrayUpdater::~TZELTrayUpdater() = default;

void TZELTrayUpdater::Loaded() {
    // Without a product no software object is made, and both CheckForUpdate() and
    // WriteUpdateFile() then return false.
    if (!FEnvironment.Product) {
        DebugOut("Current product has not been detected correctly. Please check "
                 "U_RunningSoftwareInformations to see if your project is referenced");
        return;
    }
    FSoftware = std::make_unique<TSoftwareObject>(*this);
    FOSLang = std::to_string(UserDefaultLCID());
    const TUpdateCheckStore store(FEnvironment.Product->RegistryPath(false, false));
    const auto language = store.AppLanguage();
    // Languages are kept as decimal text, 1033 for US English; without a stored program language
    // the system's is used.
    FAppLang = language ? std::to_string(*language) : FOSLang;
    FComputerGUID = LoadComputerId();
    // Has to follow the creation of the software object, which supplies the version to write.
    if (TCmdLine(FEnvironment.Arguments).FindSwitch("co")) WriteUpdateFile();
}

bool TZELTrayUpdater::CheckForUpdate(bool ForceCheck) {
    return FSoftware && FSoftware->CheckForUpdate(ForceCheck);
}

bool TZELTrayUpdater::WriteUpdateFile() {
    if (!FSoftware) return false;
    // An empty program folder means the one the executable runs from.
    const std::filesystem::path folder = FEnvironment.ProgramFolder.empty()
                                             ? platform::ExecutableFolder()
                                             : FEnvironment.ProgramFolder;
    return WriteUpdateInformationFile(folder / FEnvironment.Product->UpdaterFile,
                                      FSoftware->Version(), Now());
}

} // namespace pelvor
