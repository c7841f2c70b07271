/*
 * Keeps one prompt for the whole process, starting with one that answers at once and shows
 * nothing, so callers never have to test for null. RegisterUserPrompt swaps it; the count of
 * dismissed questions is separate and survives the swap.
 */
#include "app/user_prompt.h"

#include <atomic>

namespace pelvor {
namespace {

class TSilentPrompt : public IUserPrompt {
public:
    int Ask(const std::string&) override { return mrNone; }
    void ShowProgress(const std::string&) override {}
    void HideProgress() override {}
    void SetProgressPosition(double) override {}
    bool ProgressCancelled() override { return false; }
    std::string ChooseFileToOpen(const TFileChoice&) override { return {}; }
    std::vector<std::string> ChooseFilesToOpen(const TFileChoice&) override { return {}; }
    std::string ChooseFileToSave(const TFileChoice&, const std::string&,
                                 const std::string&) override {
        return {};
    }
    std::string ChooseFolder(const std::string&, const std::string&) override { return {}; }
    // Unlike the empty file names, 0 is a real choice here, as it is for the audio track.
    std::uint8_t ChooseProjectType() override { return 0; }
    void ShowInvalidFiles(const std::vector<std::string>&, const std::string&,
                          const std::string&) override {}
    int ChooseAudioTrack(const std::string&) override { return 0; }
    int ShowMessage(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons,
                    std::uint8_t) override {
        return mrNone;
    }
};

std::shared_ptr<IUserPrompt>& RegisteredPrompt() {
    // Built on the first call, so it also works for code that runs during static initialisation.
    static std::shared_ptr<IUserPrompt> prompt = std::make_shared<TSilentPrompt>();
    return prompt;
}

// Atomic, so one thread can raise it while another compares it with the count it noted.
std::atomic<std::uint64_t> questions_dismissed{0};

} // namespace

void RegisterUserPrompt(std::shared_ptr<IUserPrompt> prompt) {
    RegisteredPrompt() = prompt ? std::move(prompt) : std::make_shared<TSilentPrompt>();
}

IUserPrompt& UserPrompt() {
    // Fetch the prompt anew for each use: a later RegisterUserPrompt may destroy the object behind
    // this reference.
    return *RegisteredPrompt();
}

void NoteQuestionsDismissed() {
    ++questions_dismissed;
}

std::uint64_t QuestionsDismissed() {
    return questions_dismissed;
}

} // namespace pelvor
