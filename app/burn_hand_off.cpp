#include "app/burn_hand_off.h"

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "app/mp3_conversion.h"
#include "app/pelvor_project.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"
#include "storage/cue_sheet.h"

namespace pelvor {
namespace {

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

int BurnToWriters(TPelvorProject& Project, const std::vector<TBurnWriter>& Chosen,
                  const std::function<void(const TBurnSources&)>& ShowSources) {
    TBurnQuestions questions(Project);
    const TLeftOutForThisBurn leftOut(Project);
    const TBurnSources sources = MeasureBurnSources(Project);
    if (ShowSources) ShowSources(sources);
    std::vector<TBurnWriter> writers = Chosen;
    TBurnCheckInput input{Project, sources, writers};
    for (const TBurnCheck check : kBurnChecks)
        if (!check(input) || questions.Interrupted()) return 0;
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
