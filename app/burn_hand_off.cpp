#include "app/burn_hand_off.h"

#include <filesystem>

#include "app/burn_checks.h"
#include "app/burn_prompts.h"
#include "app/image_name_refusal.h"
#include "app/mp3_conversion.h"
#include "app/pelvor_project.h"
#include "foundation/format.h"
#include "foundation/localise_string.h"
#include "foundation/path_names.h"
#include "foundation/pelvor_settings.h"
#include "foundation/unicode_text.h"

namespace pelvor {
namespace {

// The patched copy is written only under the extension the chooser offers, exactly.
bool IsIsoName(const std::string& name) {
    return FileExtPart(name) == ".iso";
}

// The engine writes an ISO image: a name typed with another extension (a sheet's too, which
// it would overwrite) is given ".iso", as the job names it.
std::string WrittenImageName(const std::string& chosen) {
    return Utf8UpperCase(FileExtPart(chosen)) == ".ISO" ? chosen
                                                        : ChangeFileExtension(chosen, ".iso");
}

class TBurnQuestions {
public:
    explicit TBurnQuestions(TPelvorProject& project)
        : FProject(project),
          FSettings(project.Settings()), FChoice{localise_string("Please enter the ISO file name"),
                                                 localise_string("ISO image file") + "|*.iso",
                                                 FSettings.Man_DefaultISOLocation, false} {}

    // The image file to write; empty when the user cancelled.
    std::string ImageFileName() {
        const TISOImageInfos& infos = FProject.ISOImageInfos();
        const std::string proposed =
            infos.PatchedFileName.empty() ? FProject.ProjectName() + ".iso" : infos.PatchedFileName;
        for (;;) {
            const std::string chosen = UserPrompt().ChooseFileToSave(FChoice, proposed, ".iso");
            if (chosen.empty() || Interrupted()) return {};
            const std::string image = WrittenImageName(chosen);
            if (Refused(image) || Interrupted()) continue;
            if (!ReplaceAgreed(image)) {
                if (Interrupted()) return {};
                continue;
            }
            RememberFolder(image);
            return image;
        }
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
            if (!Refused(chosen) && ReplaceAgreed(chosen)) {
                SavePatchedImage(chosen);
                return true;
            }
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
    // An image over a file the project reads is refused, naming it; true then.
    bool Refused(const std::string& image) {
        const std::string source = SourceAnImageWouldReplace(FProject, image);
        if (source.empty()) return false;
        UserPrompt().ShowMessage(
            FProject.ISOImageInfos().IsOriginalImageFile(image)
                ? SafeFormat("%s: \"%s\"", "You can't use original ISO file as patched ISO file",
                             source)
                : Format(localise_string("The image cannot be written as \"%s\": the project "
                                         "reads \"%s\"."),
                         image, source),
            HandOffCaption(), mtWarning, {mbOK});
        return true;
    }
    // The chooser leaves the question to the burn, which asks about the very file the image
    // replaces (a name typed with another extension is written as ".iso").
    bool ReplaceAgreed(const std::string& image) {
        std::error_code error;
        if (!std::filesystem::exists(image, error)) return true;
        return HandOffAnsweredYes(
            Format(localise_string("\"%s\" already exists. Do you want to replace it?"), image),
            mbNo);
    }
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

// One job per writer, each after its own questions; the number of burns started.
int StartJobs(TPelvorProject& Project, const std::vector<TBurnWriter>& writers,
              TBurnQuestions& questions) {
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

} // namespace

int BurnToWriters(TPelvorProject& Project, const std::vector<TBurnWriter>& Chosen,
                  const std::function<void(const TBurnSources&)>& ShowSources) {
    TBurnQuestions questions(Project);
    const TBurnSources sources = MeasureBurnSources(Project);
    if (ShowSources) ShowSources(sources);
    std::vector<TBurnWriter> writers = Chosen;
    TBurnCheckInput input{Project, sources, writers};
    int started = 0;
    bool checked = true;
    for (const TBurnCheck check : kBurnChecks)
        if (checked && (!check(input) || questions.Interrupted())) checked = false;
    if (checked) started = StartJobs(Project, writers, questions);
    // The files burnt without leave the project only with a burn that went ahead; a burn
    // cancelled or failed leaves the project as it was.
    if (started > 0)
        Project.RemoveFilesBurnedWithout();
    else
        Project.SetBurnedWithout({});
    return started;
}

} // namespace pelvor
