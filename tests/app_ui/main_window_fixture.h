// The main window over the scratch project of `ProjectTest`, with the user's answers
// scripted and the instance lock kept in the scratch folder.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ui/frm_manager_main.h"
#include "tests/app/project_fixture.h"
#include "tests/app/scripted_prompt.h"
#include "tests/common/qt_test_application.h"

namespace pelvor::test {

class MainWindowFixture : public ProjectTest {
protected:
    void SetUp() override {
        ProjectTest::SetUp();
        TestApplication();
        Set("PELVOR_LOCK_DIR", dir_ / "locks");
        prompt_ = std::make_shared<ScriptedPrompt>();
        RegisterUserPrompt(prompt_);
    }
    void TearDown() override {
        window_.reset();
        RegisterUserPrompt(nullptr);
        ProjectTest::TearDown();
    }

    // A new window with the depot in the scratch folder, after its first activation.
    TFrm_ManagerMain& Open(std::vector<std::string> arguments = {}) {
        window_.reset();
        window_ = std::make_unique<TFrm_ManagerMain>(*settings_, *project_, std::move(arguments));
        window_->SetDepotPath((dir_ / "depot" / "depotfile.qvc").string());
        window_->FirstActivation();
        return *window_;
    }
    // A new window whose project-type question is answered with `mode`.
    TFrm_ManagerMain& OpenInMode(std::uint8_t mode) {
        prompt_->ProjectType = mode;
        return Open();
    }

    std::shared_ptr<ScriptedPrompt> prompt_;
    std::unique_ptr<TFrm_ManagerMain> window_;
};

} // namespace pelvor::test
