// A user prompt that answers from a script and records what it was asked.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "app/user_prompt.h"

namespace pelvor::test {

class ScriptedPrompt : public IUserPrompt {
public:
    int Ask(const std::string& key) override {
        Asked.push_back(key);
        if (Answers.empty()) return mrNone;
        const int answer = Answers.front();
        Answers.pop_front();
        return answer;
    }
    void ShowProgress(const std::string& text) override {
        Progress.push_back(text);
        if (WhileProgress) WhileProgress();
    }
    void HideProgress() override {
        Progress.push_back("(hidden)");
        if (WhileProgress) WhileProgress();
    }
    void SetProgressPosition(double) override {}
    // Cancel is "pressed" once the progress window has been asked this many times.
    bool ProgressCancelled() override { return ++ProgressChecks > CancelAfterChecks; }
    std::string ChooseFileToOpen(const TFileChoice& choice) override {
        Choices.push_back(choice);
        return Chosen;
    }
    std::vector<std::string> ChooseFilesToOpen(const TFileChoice& choice) override {
        Choices.push_back(choice);
        return ChosenFiles;
    }
    std::string ChooseFileToSave(const TFileChoice& choice, const std::string& fileName,
                                 const std::string&) override {
        Choices.push_back(choice);
        SaveNames.push_back(fileName);
        if (WhileChoosingFile) WhileChoosingFile();
        if (ChosenToSaveInTurn.empty()) return ChosenToSave;
        const std::string chosen = ChosenToSaveInTurn.front();
        ChosenToSaveInTurn.pop_front();
        return chosen;
    }
    std::uint8_t ChooseProjectType() override {
        ++ProjectTypeChoices;
        if (WhileChoosingProjectType) WhileChoosingProjectType();
        return ProjectType;
    }
    void ShowInvalidFiles(const std::vector<std::string>& lines, const std::string& caption,
                          const std::string&) override {
        InvalidFiles = lines;
        InvalidFilesCaption = caption;
    }
    int ChooseAudioTrack(const std::string& fileName) override {
        AudioTrackFiles.push_back(fileName);
        return AudioTrack;
    }
    std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override {
        Choices.push_back({title, {}, initialFolder});
        return Chosen;
    }
    int ShowMessage(const std::string& text, const std::string&, TMsgDlgType type,
                    TMsgDlgButtons buttons,
                    std::uint8_t defaultButton = kNoDefaultButton) override {
        Messages.push_back(text);
        MessageTypes.push_back(type);
        MessageButtons.push_back(buttons);
        MessageDefaults.push_back(defaultButton);
        if (WhileShowingMessage) WhileShowingMessage();
        if (MessageAnswers.empty()) return mrNone;
        const int answer = MessageAnswers.front();
        MessageAnswers.pop_front();
        return answer;
    }

    std::deque<int> Answers;
    std::vector<std::string> Asked;
    std::vector<std::string> Progress;
    std::vector<TFileChoice> Choices;
    std::string Chosen;
    std::vector<std::string> ChosenFiles;
    std::string ChosenToSave;
    // Answers of the save chooser, one per question, before ChosenToSave.
    std::deque<std::string> ChosenToSaveInTurn;
    std::vector<std::string> SaveNames;
    // Runs inside the save chooser, as events handled while it is open would.
    std::function<void()> WhileChoosingFile;
    std::deque<int> MessageAnswers;
    std::vector<std::string> Messages;
    std::vector<TMsgDlgType> MessageTypes;
    std::vector<TMsgDlgButtons> MessageButtons;
    std::vector<std::uint8_t> MessageDefaults;
    // Runs inside a message box, as events handled while it is open would.
    std::function<void()> WhileShowingMessage;
    std::uint8_t ProjectType = 0;
    int ProjectTypeChoices = 0;
    // Runs inside the chooser, as events handled while it is open would.
    std::function<void()> WhileChoosingProjectType;
    // Runs at each change of the progress window, whose painting lets events through.
    std::function<void()> WhileProgress;
    std::vector<std::string> InvalidFiles;
    std::string InvalidFilesCaption;
    int AudioTrack = 0;
    std::vector<std::string> AudioTrackFiles;
    int ProgressChecks = 0;
    int CancelAfterChecks = 1 << 30;
};

} // namespace pelvor::test
