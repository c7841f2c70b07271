// The main window's layout: where each placement action puts the shell browser, the halves
// and thirds the panels take when the window is resized, and the browser's steps when a
// project mode is applied.
#include <QAction>
#include <QSplitter>
#include <QTreeView>
#include <gtest/gtest.h>

#include "app/ui/controls/shell_browser.h"
#include "tests/app_ui/main_window_fixture.h"

namespace pelvor {
namespace main_window_layout_test {

class MainWindowLayoutTest : public test::MainWindowFixture {
protected:
    void SetUp() override {
        MainWindowFixture::SetUp();
        Set("HOME", source_.path());
    }

    TFrm_ManagerMain& Start(std::uint8_t mode) {
        OpenInMode(mode).show();
        return *window_;
    }
};

TEST_F(MainWindowLayoutTest, PlacementActionsPutTheBrowserOnTheirSide) {
    struct Case {
        const char* Action;
        TAlign Align;
        Qt::Orientation Orientation;
        int BrowserIndex; // in the browsers splitter; -1 hidden
    };
    const Case cases[] = {
        {"Act_FileExplorerOnTop", alTop, Qt::Vertical, 0},
        {"Act_FileExplorerOnLeft", alLeft, Qt::Horizontal, 0},
        {"Act_FileExplorerOnBottom", alBottom, Qt::Vertical, 1},
        {"Act_FileExplorerOnRight", alRight, Qt::Horizontal, 1},
        {"Act_HideFileExplorer", alNone, Qt::Horizontal, -1},
    };
    TFrm_ManagerMain& window = Start(PM_Data);
    int width = 900;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Action);
        window.Action(c.Action)->trigger();
        EXPECT_TRUE(window.Action(c.Action)->isChecked());
        TShellBrowser& browser = *window.ShellBrowser;
        QSplitter& browsers = *window.Splitter_Browsers;
        EXPECT_EQ(browser.isVisible(), c.BrowserIndex >= 0);
        if (c.BrowserIndex >= 0) {
            EXPECT_EQ(browsers.orientation(), c.Orientation);
            EXPECT_EQ(browsers.indexOf(&browser), c.BrowserIndex);
        }
        EXPECT_EQ(window.Action("Act_HideFileExplorer")->text().toStdString(),
                  c.Align == alNone ? "Show file explorer" : "Hide file explorer");

        // A new size: the browser takes half the window across, or half the browsers panel
        // down; each tree a third of its panel; the setting follows.
        window.resize(width += 40, 700);
        EXPECT_EQ(window.Views().vst_Folders->width(), window.Pnl_Project->width() / 3);
        EXPECT_EQ(settings_->Man_FileExplorerAlign, c.Align);
        if (c.BrowserIndex < 0) continue;
        const bool across = c.Orientation == Qt::Horizontal;
        EXPECT_EQ(across ? browser.width() : browser.height(),
                  across ? window.width() / 2 : window.Pnl_Browsers->height() / 2);
        EXPECT_EQ(browser.ShellTree->width(), browser.width() / 3);
    }
}

TEST_F(MainWindowLayoutTest, ApplyingAModeTakesThePlacementAndTheStateColumnFromTheSettings) {
    settings_->Man_FileExplorerAlign = alTop;
    settings_->Man_UseSIC = true;
    settings_->Save();
    TFrm_ManagerMain& window = Start(PM_Data);
    EXPECT_TRUE(window.Action("Act_FileExplorerOnTop")->isChecked());
    EXPECT_EQ(window.Splitter_Browsers->orientation(), Qt::Vertical);
    TShellBrowser& browser = *window.ShellBrowser;
    EXPECT_FALSE(browser.ShellList->isColumnHidden(browser.ListModel().StateColumn()));

    // A placement chosen from the menu survives the next mode, which reloads the settings.
    settings_->Man_UseSIC = false;
    settings_->Save();
    window.Action("Act_FileExplorerOnLeft")->trigger();
    window.ApplyProjectMode(PM_AudioCD);
    EXPECT_TRUE(window.Action("Act_FileExplorerOnLeft")->isChecked());
    EXPECT_TRUE(browser.ShellList->isColumnHidden(browser.ListModel().StateColumn()));
}

} // namespace main_window_layout_test
} // namespace pelvor
