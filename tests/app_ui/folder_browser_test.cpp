/*
 * Runs the folder browser against a scripted prompt, first with no folder chosen and then with
 * one, and checks that Path changes only in the second case. The prompt is registered outside the
 * browser, so the test unregisters it at its end.
 */
#include <gtest/gtest.h>

#include "app/ui/folder_browser.h"
#include "tests/app/scripted_prompt.h"

namespace pelvor::test {
namespace folder_browser_test {

TEST(FolderBrowserTest, ChosenFolderBecomesThePathAndCancelKeepsIt) {
    auto prompt = std::make_shared<ScriptedPrompt>();
    RegisterUserPrompt(prompt);
    TBrowseFolder browser;
    browser.Title = "Pick";
    browser.Path = "/start/";
    EXPECT_FALSE(browser.Execute());
    EXPECT_EQ(browser.Path, "/start/");
    ASSERT_EQ(prompt->Choices.size(), 1u);
    EXPECT_EQ(prompt->Choices[0].Title, "Pick");
    EXPECT_EQ(prompt->Choices[0].InitialFolder, "/start/");

    prompt->Chosen = "/chosen";
    EXPECT_TRUE(browser.Execute());
    EXPECT_EQ(browser.Path, "/chosen");
    RegisterUserPrompt(nullptr);
}

} // namespace folder_browser_test
} // namespace pelvor::test
