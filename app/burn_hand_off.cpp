#include "app/burn_hand_off.h"

#include <algorithm>
#include <set>

#include "app/job_sources.h"
#include "app/mp3_conversion.h"
#include "app/pelvor_project.h"
#include "app/project_room.h"
#include "app/source_sizes.h"
#include "app/user_prompt.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "foundation/zel_product.h"
#include "storage/cue_sheet.h"

namespace pelvor {
namespace {

// A burn goes on only on Yes or No. Cancel, Escape and a question closed without an answer
// (the close box, the application ending) cancel it; so does a question that could not be
// shown (-1, or Abort while another is open) and any other answer remembered for it.
bool CancelsTheBurn(int answer) {
    return answer != mrYes && answer != mrNo;
}

std::string HandOffCaption() {
    return RunningProduct().ProductNameWithVersion(false);
}

// A question the user answers Yes or No; true on Yes only.
bool HandOffAnsweredYes(const std::string& text, std::uint8_t defaultButton = kNoDefaultButton) {
    return UserPrompt().ShowMessage(text, HandOffCaption(), mtWarning, {mbYes, mbNo},
                                    defaultButton) == mrYes;
}

// Each refused writer says why, under its name; where writers are left that can take the
// project, the user is asked whether they burn. False when nothing is to be burned.
bool SettleRefusedWriters(const std::vector<TBurnWriter>& writers) {
    const bool anyAccepted = std::any_of(writers.begin(), writers.end(),
                                         [](const TBurnWriter& w) { return w.Refusal.empty(); });
    for (const TBurnWriter& writer : writers) {
        if (writer.Refusal.empty()) continue;
        const std::string text = writer.Name + "\n\n" + writer.Refusal;
        if (!anyAccepted) {
            UserPrompt().ShowMessage(text, HandOffCaption(), mtWarning, {mbOK});
            continue;
        }
        if (!HandOffAnsweredYes(text + "\n\n" + localise_string("Burn with the other writers?")))
            return false;
    }
    return anyAccepted;
}

// Each writer whose disc could take the project is refused where the project does not fit it
// (the engine would fail at the end of the disc, after the user has waited for it).
std::vector<TBurnWriter> WithRoomRefusals(const TPelvorProject& project,
                                          std::vector<TBurnWriter> writers) {
    for (TBurnWriter& writer : writers)
        if (writer.Refusal.empty())
            writer.Refusal =
                RoomRefusal(ProjectRoom(project, writer.Medium, writer.TargetCapacity));
    return writers;
}

// The sources the jobs would name that are gone or unreadable. Where the disc would be no
// good without them the burn is refused, saying why; else the user may burn without them
// (they are left out of this burn's jobs), No being the answer Return gives.
bool SettleMissingSources(TPelvorProject& project) {
    const TJobSourceCheck check = CheckJobSources(project);
    if (check.Missing.empty()) return true;
    std::string text = localise_string("These files of the project are missing or cannot be read:");
    std::set<const TManagerFileEntry*> leftOut;
    for (const TMissingSource& source : check.Missing) {
        text += "\n" + source.Line;
        if (source.Entry) leftOut.insert(source.Entry);
    }
    if (!check.Refusal.empty()) {
        UserPrompt().ShowMessage(text + "\n\n" + check.Refusal, HandOffCaption(), mtError, {mbOK});
        return false;
    }
    if (!HandOffAnsweredYes(text + "\n\n" + localise_string("Burn without them?"), mbNo))
        return false;
    project.LeaveOutOfJobs(std::move(leftOut));
    return true;
}

// What a burn leaves out of its jobs is for that burn only.
class TLeftOutForThisBurn {
public:
    explicit TLeftOutForThisBurn(TPelvorProject& project) : FProject(project) {}
    ~TLeftOutForThisBurn() { FProject.LeaveOutOfJobs({}); }
    TLeftOutForThisBurn(const TLeftOutForThisBurn&) = delete;
    TLeftOutForThisBurn& operator=(const TLeftOutForThisBurn&) = delete;

private:
    TPelvorProject& FProject;
};

// The patched copy is written only under the extension the chooser offers, exactly.
bool IsIsoName(const std::string& name) {
    return FileExtPart(name) == ".iso";
}

class TBurnQuestions {
public:
    explicit TBurnQuestions(TPelvorProject& project)
        : FProject(project),
          FSettings(project.Settings()), FChoice{localise_string("Please enter the ISO file name"),
                                                 localise_string("ISO image file") + "|*.iso",
                                                 FSettings.Man_DefaultISOLocation} {}

    // The image file to write; empty when the user cancelled.
    std::string ImageFileName() {
        const TISOImageInfos& infos = FProject.ISOImageInfos();
        const std::string proposed =
            infos.PatchedFileName.empty() ? FProject.ProjectName() + ".iso" : infos.PatchedFileName;
        std::string chosen = UserPrompt().ChooseFileToSave(FChoice, proposed, ".iso");
        if (chosen.empty()) return chosen;
        // The engine writes an ISO image: a sheet's name would have it overwrite a sheet.
        if (IsCueSheetName(chosen)) chosen = ChangeFileExtension(chosen, ".iso");
        RememberFolder(chosen);
        return chosen;
    }

    // A changed image may be saved as a patched copy before it is burned, asked once for all
    // the writers; Yes and No go on with the burn, any other answer cancels it: false then.
    bool OfferPatchedImage() {
        TISOImageInfos& infos = FProject.ISOImageInfos();
        if (FPatchOffered || !infos.ISOImagePatched()) return true;
        FPatchOffered = true;
        const int answer = UserPrompt().Ask("Dlg_PatchISO");
        if (CancelsTheBurn(answer)) return false;
        if (answer != mrYes) return true;
        const std::string proposed = RemoveFileExt(infos.OriginalFile()) + "_1.iso";
        for (;;) {
            const std::string chosen = UserPrompt().ChooseFileToSave(FChoice, proposed, ".iso");
            if (Interrupted()) return false;
            if (chosen.empty() || !IsIsoName(chosen)) return true;
            if (!infos.IsOriginalImageFile(chosen)) {
                SavePatchedImage(chosen);
                return true;
            }
            UserPrompt().ShowMessage("You can't use original ISO file as patched ISO file",
                                     HandOffCaption(), mtWarning, {mbOK});
            if (Interrupted()) return false;
        }
    }

    // The application dismissed a question since the burn began: whatever it answered (a
    // dismissed file chooser reads as Cancel, which goes on without a copy), nothing starts.
    bool Interrupted() const { return QuestionsDismissed() != FDismissalsAtStart; }

    // False when the user cancelled the burn.
    bool SettleMultisessionClosing() {
        if (FProject.ProjectMode() != PM_Multisession) return true;
        TMultisessionDiscPolicy& policy = FProject.MultisessionInfos().MultisessionDiscPolicy;
        const int answer = UserPrompt().Ask("Dlg_CloseMultisession");
        if (CancelsTheBurn(answer)) return false;
        policy = answer == mrYes ? MDP_WriteThenClose : MDP_WriteButDontClose;
        return true;
    }

private:
    void SavePatchedImage(const std::string& fileName) {
        TISOImageInfos& infos = FProject.ISOImageInfos();
        infos.PatchedFileName = fileName;
        RememberFolder(fileName);
        if (infos.BuildPatchedISOFile())
            UserPrompt().ShowMessage(localise_string("Modified ISO image saved successfully"),
                                     HandOffCaption(), mtInformation, {mbOK});
    }
    void RememberFolder(const std::string& fileName) {
        FSettings.Man_DefaultISOLocation = FilePathPart(fileName, true);
        FChoice.InitialFolder = FSettings.Man_DefaultISOLocation;
    }
    TPelvorProject& FProject;
    TPelvorSettings& FSettings;
    TFileChoice FChoice;
    bool FPatchOffered = false;
    const std::uint64_t FDismissalsAtStart = QuestionsDismissed();
};

} // namespace

int BurnToWriters(TPelvorProject& Project, const std::vector<TBurnWriter>& Chosen) {
    TBurnQuestions questions(Project);
    const TLeftOutForThisBurn leftOut(Project);
    MeasureSourcesAgain(Project);
    const std::vector<TBurnWriter> writers = WithRoomRefusals(Project, Chosen);
    if (!SettleRefusedWriters(writers) || questions.Interrupted()) return 0;
    if (!SettleMissingSources(Project) || questions.Interrupted()) return 0;
    bool converted = false;
    int started = 0;
    for (const TBurnWriter& writer : writers) {
        if (questions.Interrupted()) return started;
        if (!writer.Refusal.empty()) continue;
        // Converting again for a later writer would overwrite files an engine is burning.
        if (Project.ProjectMode() == PM_MP3 && !converted) {
            if (!RunMp3Conversion(Project)) return started;
            converted = true;
        }
        if (writer.IsISO) {
            const std::string fileName = questions.ImageFileName();
            if (fileName.empty() || questions.Interrupted()) continue;
            Project.ISOImageInfos().SetOriginalFile(fileName);
            started += Project.StartWrite(0, {}) ? 1 : 0;
            continue;
        }
        if (!questions.OfferPatchedImage() || !questions.SettleMultisessionClosing() ||
            questions.Interrupted())
            return started;
        started += Project.StartWrite(writer.DosDevice, writer.WriteSpeed) ? 1 : 0;
    }
    return started;
}

} // namespace pelvor
