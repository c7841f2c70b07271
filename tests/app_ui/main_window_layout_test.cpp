// The main window's layout: where each placement action puts the shell browser, the halves
// and thirds the panels take when the window is resized, the browser's steps when a project
// mode is applied, and the file list's columns at the window's first size.
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSortFilterProxyModel>
#include <QSplitter>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTreeView>
#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "app/ui/controls/column_spread.h"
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

TEST_F(MainWindowLayoutTest, EveryColumnOfTheFileListShowsTwentyCharactersAtTheFirstSize) {
    TFrm_ManagerMain& window = Start(PM_Data);
    for (const char* name : {"Relev\xC3\xA9 de comptes d\xC3\xA9"
                             "cembre 2026.txt",
                             "Notes de r\xC3\xA9union du conseil.odt"})
        ASSERT_NE(Root().AddFile(Source(name, 123456), nullptr), nullptr);
    Root().NewFolder(0, nullptr, "Photographies de vacances");
    project_->NotifyStructureChanged();
    QApplication::processEvents();

    QTreeView& list = *window.Views().vst_Files;
    const QAbstractItemModel& model = *list.model();
    ASSERT_EQ(model.rowCount(), 3);
    const QStyle& style = *list.style();
    const int margins = 2 * (style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &list) + 1);
    const int icon = style.pixelMetric(QStyle::PM_SmallIconSize, nullptr, &list);
    for (int column = 0; column < model.columnCount(); ++column) {
        if (list.isColumnHidden(column)) continue;
        std::vector<QString> texts{model.headerData(column, Qt::Horizontal).toString()};
        for (int row = 0; row < model.rowCount(); ++row)
            texts.push_back(model.index(row, column).data().toString());
        for (const QString& text : texts) {
            const bool withIcon = column == FLC_Name && text != texts.front();
            const int needed = list.fontMetrics().horizontalAdvance(text.left(20)) + margins +
                               (withIcon ? icon : 0);
            EXPECT_GE(list.columnWidth(column), needed) << text.toStdString();
        }
    }
}

// The audio CD's track numbers take a narrow column; every other column keeps its twenty
// characters, however the user drags it, and a new content of the list changes neither.
TEST_F(MainWindowLayoutTest, TheTrackNumberColumnIsAsWideAsItsNumbers) {
    TFrm_ManagerMain& window = Start(PM_AudioCD);
    QTreeView& list = *window.Views().vst_Files;
    const int wide = ColumnWidthForCharacters(list, 20);
    const auto widths = [&] {
        return std::pair{list.columnWidth(FLC_Number), list.columnWidth(FLC_Type)};
    };
    const auto [number, type] = widths();
    EXPECT_GE(number, list.fontMetrics().horizontalAdvance("99"));
    EXPECT_LT(number, wide / 2);
    EXPECT_EQ(type, wide);
    list.setColumnWidth(FLC_Type, wide / 3);
    EXPECT_EQ(list.columnWidth(FLC_Type), wide);
    ASSERT_NE(Root().AddFile(Source("track.wav"), nullptr), nullptr);
    project_->NotifyStructureChanged();
    QApplication::processEvents();
    EXPECT_EQ(widths(), std::pair(number, type));
}

// What the writer rows show (a writer's name, the medium's state, the mode's discs) never
// moves the panels: at the first size the browser keeps its half and its tree its third in
// every mode, and the target list shows every disc name whole.
TEST_F(MainWindowLayoutTest, TheWriterRowsMoveNoPanelAndShowEveryTargetWhole) {
    TFrm_ManagerMain& window = Start(PM_Data);
    TShellBrowser& browser = *window.ShellBrowser;
    QComboBox& targets = *window.CB_ProjectTargetSize;
    const auto textRoom = [&](const QString& text) {
        QStyleOptionComboBox option;
        option.initFrom(&targets);
        option.currentText = text;
        return targets.style()
                   ->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField,
                                    &targets)
                   .width() -
               targets.fontMetrics().horizontalAdvance(text);
    };
    for (const std::uint8_t mode : {PM_BluRay, PM_AudioCD, PM_MP3, PM_DVDVideo, PM_Data}) {
        SCOPED_TRACE(static_cast<int>(mode));
        window.ApplyProjectMode(mode);
        window.Lb_DiscStatus->setText(
            "BD-RE -> Not ready: the disc is not compatible with the project, far longer than "
            "any row of the window");
        QApplication::processEvents();
        EXPECT_EQ(browser.width(), window.width() / 2);
        EXPECT_EQ(browser.ShellTree->width(), browser.width() / 3);
        ASSERT_GT(targets.count(), 0);
        for (int item = 0; item < targets.count(); ++item)
            EXPECT_GE(textRoom(targets.itemText(item)), 0) << targets.itemText(item).toStdString();
    }
}

TEST_F(MainWindowLayoutTest, SplitterPositionsSurviveAChangeOfProjectKind) {
    TFrm_ManagerMain& window = Start(PM_Data);
    QSplitter* splitters[] = {window.Splitter_Browsers, &window.Views(),
                              window.ShellBrowser->Spl_Shell};
    // Where the user left them: the tree splitters after the browsers one, which gives
    // the trees their thirds.
    for (QSplitter* splitter : splitters) {
        const int room = splitter->width() - splitter->handleWidth();
        splitter->setSizes({room / 4, room - room / 4});
        emit splitter->splitterMoved(splitter->sizes().front(), 1);
    }
    std::vector<QList<int>> placed;
    for (const QSplitter* splitter : splitters)
        placed.push_back(splitter->sizes());

    // The player and quality panels of the audio kinds need more room than the user left
    // the project: they push the splitters aside for as long as they show.
    const struct {
        std::uint8_t Mode;
        bool Fits;
    } kinds[] = {{PM_DVDVideo, true}, {PM_MP3, false}, {PM_AudioCD, false}, {PM_Data, true}};
    for (const auto& kind : kinds) {
        SCOPED_TRACE(static_cast<int>(kind.Mode));
        window.ApplyProjectMode(kind.Mode);
        QApplication::processEvents();
        if (!kind.Fits) continue;
        for (std::size_t i = 0; i < std::size(splitters); ++i)
            EXPECT_EQ(splitters[i]->sizes(), placed[i]) << splitters[i]->objectName().toStdString();
    }
}

} // namespace main_window_layout_test
} // namespace pelvor
