// A user prompt that answers from a script and records what it was asked.
#pragma once

#include <deque>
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
    void ShowProgress(const std::string& text) override { Progress.push_back(text); }
    void HideProgress() override { Progress.push_back("(hidden)"); }
    std::string ChooseFileToOpen(const TFileChoice& choice) override {
        Choices.push_back(choice);
        return Chosen;
    }
    std::vector<std::string> ChooseFilesToOpen(const TFileChoice& choice) override {
        Choices.push_back(choice);
        return ChosenFiles;
    }
    std::string ChooseFolder(const std::string& title, const std::string& initialFolder) override {
        Choices.push_back({title, {}, initialFolder});
        return Chosen;
    }
    int ShowMessage(const std::string&, const std::string&, TMsgDlgType, TMsgDlgButtons) override {
        return mrNone;
    }

    std::deque<int> Answers;
    std::vector<std::string> Asked;
    std::vector<std::string> Progress;
    std::vector<TFileChoice> Choices;
    std::string Chosen;
    std::vector<std::string> ChosenFiles;
};

} // namespace pelvor::test
