// The encoder-profile selector on the offscreen platform: its menu for each layout, the
// selection rules, custom profiles made, edited and deleted through the update event, the GPU
// marks, and its pictures.
#include <QMenu>
#include <QTest>
#include <algorithm>
#include <gtest/gtest.h>

#include "profile_selector_fixture.h"
#include "tests/common/recording_log.h"

namespace pelvor::test {
namespace zel_encoder_profile_selector_test {

using Lines = std::vector<std::string>;

// Exercises the profile selector as a user and a host program would: templates are added, software
// modes allowed, and then the menu is read back as text lines or its items are triggered and
// clicked. A selection is written as "template@profile", or as the template's name alone when it
// has no profiles. Creating, editing and deleting custom profiles goes through
// OnProfileUpdateRequested, whose result argument decides whether the change is carried out. The
// order of calls matters, since the selection carries over from one step to the next and the
// custom template's place depends on when Sm_User is allowed.
class ProfileSelectorTest : public ::testing::Test, public ProfileSelectorFixture {};

TEST_F(ProfileSelectorTest, TheMenuFollowsTheShowFlags) {
    struct Case {
        bool templates;
        bool contexts;
        Lines lines;
    };
    // The Hidden template shows how the flags interact: its mode is not in StockModes, so it is
    // missing from the first two menus, yet its profile "MKV copy" appears in the third. Without
    // template items the profiles also move up to the top level, so their lines lose the indent.
    const Case cases[] = {
        {true,
         true,
         {"template DVD", "  profile 1080p", "  profile 720p HQ", "  profile 480p",
          "template Empty", "template Phone", "  profile H264 small", "  profile H264 *HQ*",
          "  profile MPEG-4"}},
        {true, false, {"template DVD", "template Empty", "template Phone"}},
        // Without template items nothing hides the profiles of a template not allowed.
        {false,
         true,
         {"profile 1080p", "profile 720p HQ", "profile 480p", "profile H264 small",
          "profile H264 *HQ*", "profile MPEG-4", "profile MKV copy"}},
        {false, false, {}},
    };
    AddStockTemplates();
    for (const Case& c : cases) {
        selector_->ShowTemplates = c.templates;
        selector_->ShowContexts = c.contexts;
        selector_->SetAllowedSoftwareModes(StockModes());
        // BuildItems answers whether the menu has any item, and the cursor follows the same rule:
        // a pointing hand only when there is something to open.
        EXPECT_EQ(selector_->BuildItems(), !c.lines.empty());
        EXPECT_EQ(MenuLines(), c.lines) << c.templates << c.contexts;
        EXPECT_EQ(selector_->cursor().shape(),
                  c.lines.empty() ? Qt::WhatsThisCursor : Qt::PointingHandCursor);
    }
}

TEST_F(ProfileSelectorTest, ATemplateWithoutProfilesIsAClickableItem) {
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes(StockModes());
    TEncoderProfileMenuItem* empty = Item("Empty");
    ASSERT_NE(empty, nullptr);
    // A template with profiles opens a submenu; this one has none, so the item itself can be
    // triggered.
    EXPECT_EQ(empty->menu(), nullptr);
    EXPECT_NE(Item("DVD")->menu(), nullptr);
    int changes = 0;
    selector_->OnProfileChange = [&](TEncoderProfileMenuItem* sender) {
        // A choice made in the menu passes the chosen item to the handler, unlike a selection set
        // by code, which passes null.
        EXPECT_EQ(sender, empty);
        ++changes;
    };
    empty->trigger();
    EXPECT_EQ(changes, 1);
    EXPECT_EQ(selector_->GetSelectedProfile(), "Empty");
    // The item is looked up again by its caption instead of through the earlier pointer, so the
    // check holds for the menu as it is after the selection.
    EXPECT_TRUE(Item("Empty")->isChecked());
}

TEST_F(ProfileSelectorTest, SelectingATemplatePrefersA720pProfile) {
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes(StockModes());
    selector_->SetSelectedTemplate("DVD");
    EXPECT_EQ(selector_->GetSelectedProfile(), "DVD@720p HQ");
    EXPECT_EQ(MenuLines()[0], "template DVD [x]");
    EXPECT_EQ(MenuLines()[2], "  profile 720p HQ [x]");
    selector_->SetSelectedTemplate("Phone"); // no 720p: the first profile
    EXPECT_EQ(selector_->GetSelectedProfile(), "Phone@H264 small");
    selector_->SetSelectedTemplate("Nowhere"); // the first allowed template
    // The fallback takes the first profile, 1080p, although DVD has a 720p one: the preference for
    // 720p applies when the template is found by its name.
    EXPECT_EQ(selector_->GetSelectedProfile(), "DVD@1080p");
}

TEST_F(ProfileSelectorTest, ACustomTemplateWithOnlyThePlaceholderIsNeverSelected) {
    // Allowing Sm_User before the stock templates are added puts the custom template in front of
    // them. That makes the test strict: a plain fallback to the first allowed template would land
    // on the placeholder, so the selector has to pass over it to reach DVD.
    selector_->SetAllowedSoftwareModes({Sm_User, Sm_DVD});
    AddStockTemplates();
    selector_->BuildItems();
    ASSERT_NE(selector_->CustomTemplate(), nullptr);
    EXPECT_EQ(selector_->EncoderTemplates().First(), selector_->CustomTemplate());
    for (const std::string name : {"Custom profiles", ""}) {
        selector_->SetSelectedTemplate(name);
        EXPECT_EQ(selector_->GetSelectedProfile(), "DVD@1080p") << name;
    }
}

TEST_F(ProfileSelectorTest, SelectedProfileTextsRoundTrip) {
    struct Case {
        const char* set;
        const char* got;
    };
    // The cases build on each other and must keep their order. The last one expects 480p because
    // the case before it selected that profile, and "Nowhere@480p" starts from Phone, so the
    // template really changes. The second shows that the " - CUDA" ending of a caption is accepted
    // but not given back.
    const Case cases[] = {
        {"DVD@480p", "DVD@480p"},
        {"Phone@H264 small - CUDA", "Phone@H264 small"},
        {"Phone@MPEG-4", "Phone@MPEG-4"},
        {"Nowhere@480p", "DVD@480p"}, // the first allowed template, then its 480p
        {"DVD@Nothing", "DVD@480p"},  // an unknown profile keeps the one selected
    };
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes(StockModes());
    int changes = 0;
    selector_->OnProfileChange = [&](TEncoderProfileMenuItem* sender) {
        EXPECT_EQ(sender, nullptr);
        ++changes;
    };
    for (const Case& c : cases) {
        selector_->SetSelectedProfile(c.set);
        EXPECT_EQ(selector_->GetSelectedProfile(), c.got) << c.set;
    }
    // Every call reports one change, five in all, even the last, which leaves the selection as it
    // was.
    EXPECT_EQ(changes, static_cast<int>(std::size(cases)));
}

TEST_F(ProfileSelectorTest, AProfileNameAloneFindsItsTemplate) {
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes(StockModes());
    // The text stays empty until something is chosen, while SelectedTemplate and SelectedContext
    // already answer the first allowed template and its first profile.
    EXPECT_EQ(selector_->GetSelectedProfile(), "");
    EXPECT_EQ(selector_->SelectedTemplate()->TemplateName, "DVD");
    EXPECT_EQ(selector_->SelectedContext()->ContextName(), "1080p");
    // Without an "@" the text is taken as a profile name and looked for beyond the current
    // template, DVD, which has no "MPEG-4".
    selector_->SetSelectedProfile("MPEG-4");
    EXPECT_EQ(selector_->GetSelectedProfile(), "Phone@MPEG-4");
}

TEST_F(ProfileSelectorTest, GpuEncodingMarksOnlyH264ProfilesThatAreNotHQ) {
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes(StockModes());
    const Lines phone = {"template Phone", "  profile H264 small", "  profile H264 *HQ*",
                         "  profile MPEG-4"};
    // Two conditions must hold for the mark: an H.264 codec and no HQ in the name. "H264 small"
    // meets both, "H264 *HQ*" fails the second and "MPEG-4" the first.
    const Lines phoneOnGpu = {"template Phone", "  profile H264 small - CUDA", "    stamp gpu",
                              "  profile H264 *HQ*", "  profile MPEG-4"};
    const auto phoneLines = [&] {
        const Lines all = MenuLines();
        // Phone is the last template shown, as Hidden is not allowed, so the rest of the list
        // belongs to it.
        return Lines(std::find(all.begin(), all.end(), "template Phone"), all.end());
    };
    EXPECT_EQ(phoneLines(), phone);
    selector_->SetCudaEncoderEnabled(true);
    EXPECT_EQ(phoneLines(), phoneOnGpu);
    EXPECT_EQ(MenuLines()[1], "  profile 1080p"); // MPEG-2 stays on the processor
    selector_->SetCudaEncoderEnabled(false);
    EXPECT_EQ(phoneLines(), phone);
}

TEST_F(ProfileSelectorTest, ThePlaceholderCreatesASavedProfile) {
    AddStockTemplates();
    selector_->SetAllowedSoftwareModes({Sm_User, Sm_DVD});
    struct Case {
        bool answer;
        Lines custom;
        const char* selected;
    };
    // The refusal comes first because the accepted profile stays in the menu and would appear in
    // the lines of a later case.
    const Case cases[] = {
        {false,
         {"template Custom profiles", "  profile Click here to add a custom profile..."},
         "DVD@720p HQ"},
        {true,
         {"template Custom profiles [x]", "  profile Click here to add a custom profile...",
          "  profile Mine [x]", "    stamp edit", "    stamp delete"},
         "Custom profiles@Mine"},
    };
    for (const Case& c : cases) {
        selector_->SetSelectedTemplate("DVD");
        int requests = 0;
        // The handler gets a new profile that is already marked as custom and fills it in through
        // the pointer. Only a true result keeps it: the profile is then saved under its name,
        // listed and selected. After false the selection is still the DVD profile and no file
        // exists.
        selector_->OnProfileUpdateRequested = [&](E_ContextUpdateType type,
                                                  TZELEncoderContext*& profile, bool& result) {
            ++requests;
            EXPECT_EQ(type, UT_Create);
            ASSERT_NE(profile, nullptr);
            EXPECT_TRUE(profile->CustomContext());
            profile->SetContextName("Mine");
            profile->SetVideoProfile("codec=CODEC_ID_MPEG4");
            result = c.answer;
        };
        Item("Click here to add a custom profile...")->trigger();
        EXPECT_EQ(requests, 1);
        const Lines all = MenuLines();
        // The stock templates were added before Sm_User was allowed, so the custom template
        // follows them; the four lines skipped are DVD and its three profiles.
        EXPECT_EQ(Lines(all.begin() + 4, all.end()), c.custom) << c.answer;
        EXPECT_EQ(selector_->GetSelectedProfile(), c.selected);
        EXPECT_EQ(std::filesystem::exists(CustomProfilesFolder() / "Mine.xml"), c.answer);
    }
}

// The custom profiles in a menu of their own, open on the screen.
class CustomProfileClickTest : public ProfileSelectorTest {
protected:
    void SetUp() override {
        // Both files are written before Sm_User is allowed, so they are there when the custom
        // template is filled.
        mine_ = SaveCustomProfile("Mine");
        yours_ = SaveCustomProfile("Yours");
        ASSERT_FALSE(mine_.empty());
        // Without template items the profiles lie directly in the drop-down menu, which ClickItem
        // needs: it asks that menu, not a submenu, for the item's place.
        selector_->ShowTemplates = false;
        selector_->SetAllowedSoftwareModes({Sm_User});
        selector_->OnProfileUpdateRequested = [this](E_ContextUpdateType type,
                                                     TZELEncoderContext*& profile, bool& result) {
            requests_.emplace_back(type, profile->ContextName());
            // answer_ is read when the request arrives, so a test can still change it after SetUp.
            result = answer_;
        };
    }

    // Clicks the item `dx` left of its right edge and `dy` below its top.
    void ClickItem(const QString& caption, int dx, int dy) {
        TEncoderProfileMenu& menu = selector_->DropDownMenu();
        menu.popup(QPoint(0, 0));
        // The menu has to be on the screen before the item's geometry is used to aim the click.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
        QAction* item = Item(caption);
        ASSERT_NE(item, nullptr);
        const QRect area = menu.actionGeometry(item);
        QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(area.right() - dx, area.top() + dy));
        // Handles events still waiting after the click, so that the caller sees the finished
        // result.
        QCoreApplication::processEvents();
    }

    std::filesystem::path mine_, yours_;
    std::vector<std::pair<E_ContextUpdateType, std::string>> requests_;
    bool answer_ = false;
};

TEST_F(CustomProfileClickTest, TheStampsAskForAnEditOrADelete) {
    struct Case {
        int dx, dy;
        std::vector<std::pair<E_ContextUpdateType, std::string>> requests;
        const char* selected;
    };
    // Both stamps lie at the right edge, edit above delete, so the same dx with dy 5 or 25 reaches
    // one or the other. A click on a stamp does not select the profile, hence the empty
    // selections. The third case selects it and therefore has to come last.
    const Case cases[] = {
        {5, 5, {{UT_Update, "Mine"}}, ""},
        {5, 25, {{UT_Delete, "Mine"}}, ""},
        {40, 25, {}, "Custom profiles@Mine"}, // left of the stamps: chosen
    };
    ASSERT_GE(Item("Mine")->HasEditStamps(), true);
    for (const Case& c : cases) {
        requests_.clear();
        ClickItem("Mine", c.dx, c.dy);
        EXPECT_EQ(requests_, c.requests) << c.dx << "," << c.dy;
        EXPECT_EQ(selector_->GetSelectedProfile(), c.selected) << c.dx << "," << c.dy;
    }
    EXPECT_TRUE(std::filesystem::exists(mine_)); // every answer was no
}

TEST_F(CustomProfileClickTest, ADeleteAnsweredYesRemovesTheFileAndTheItem) {
    answer_ = true;
    ClickItem("Mine", 5, 25);
    EXPECT_EQ(requests_,
              (std::vector<std::pair<E_ContextUpdateType, std::string>>{{UT_Delete, "Mine"}}));
    EXPECT_FALSE(std::filesystem::exists(mine_));
    EXPECT_TRUE(std::filesystem::exists(yours_));
    // Nothing was selected before the click; afterwards the remaining profile is checked, not the
    // placeholder above it.
    EXPECT_EQ(MenuLines(), (Lines{"profile Click here to add a custom profile...",
                                  "profile Yours [x]", "  stamp edit", "  stamp delete"}));
}

TEST_F(CustomProfileClickTest, AnEditAnsweredYesSavesTheProfile) {
    selector_->OnProfileUpdateRequested = [](E_ContextUpdateType type, TZELEncoderContext*& profile,
                                             bool& result) {
        EXPECT_EQ(type, UT_Update);
        profile->SetDescription("edited");
        result = true;
    };
    ClickItem("Yours", 5, 5);
    // Reading the file into a fresh context proves that the edit reached the disk and not just the
    // profile in memory.
    TZELEncoderContext reread;
    ASSERT_TRUE(reread.LoadFromXML(yours_));
    EXPECT_EQ(reread.Description(), "edited");
    // Unlike a refused edit, an accepted one also selects the profile.
    EXPECT_EQ(selector_->GetSelectedProfile(), "Custom profiles@Yours");
}

// A custom profile listed outside the custom template keeps a file of its own elsewhere:
// deleting it never removes that file, and says so.
TEST_F(ProfileSelectorTest, OnlyFilesInTheProfileFolderAreDeleted) {
    const std::filesystem::path elsewhere = home_.path() / "elsewhere.xml";
    TZELEncoderContext outside;
    outside.SetContextName("Outside");
    outside.SetImageIndex(TZELEncoderContext::kCustomImageIndex);
    ASSERT_TRUE(outside.SaveToXML(elsewhere));
    AddTemplate(selector_->EncoderTemplates(), "Shared", Sm_DVD, {});
    // Shared is still the first template here because Sm_User has not been allowed yet; adding the
    // profile after that call could put it into another template.
    ASSERT_TRUE(
        selector_->EncoderTemplates().First()->Contexts.AddContext(true).LoadFromXML(elsewhere));
    selector_->SetAllowedSoftwareModes({Sm_User, Sm_DVD});
    selector_->ShowTemplates = false;
    selector_->BuildItems();
    // Every request is answered yes, so only the selector's own check of the file's folder can
    // stop the delete.
    selector_->OnProfileUpdateRequested = [](E_ContextUpdateType, TZELEncoderContext*&,
                                             bool& result) { result = true; };
    // The log starts recording after the menu is built, so the single line counted below comes
    // from the click.
    RecordingLog log;
    TEncoderProfileMenu& menu = selector_->DropDownMenu();
    menu.popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    const QRect area = menu.actionGeometry(Item("Outside"));
    QTest::mouseClick(&menu, Qt::LeftButton, {}, QPoint(area.right() - 5, area.top() + 25));
    EXPECT_TRUE(std::filesystem::exists(elsewhere));
    ASSERT_EQ(log.Lines().size(), 1u);
    EXPECT_EQ(log.Lines()[0].kind, LK_ERROR);
    EXPECT_NE(log.Lines()[0].text.find("The profile Outside was not deleted"), std::string::npos);
    // The refused delete leaves the item in the menu as well as the file on the disk.
    EXPECT_NE(Item("Outside"), nullptr);
}

TEST_F(ProfileSelectorTest, TheControlAndItsOpenMenuArePainted) {
    AddStockTemplates();
    QList<QIcon> icons;
    // AddTemplate gives each template ImageIndex 1, which is the second icon: green on the control
    // proves the right one is taken, red would mean index 0.
    for (const QColor colour : {Qt::red, Qt::green}) {
        QPixmap square(16, 16);
        square.fill(colour);
        icons.push_back(QIcon(square));
    }
    SaveCustomProfile("Mine");
    selector_->SetImageList(&icons);
    selector_->SetAllowedSoftwareModes(StockModes());
    selector_->SetCudaEncoderEnabled(true);
    selector_->SetSelectedProfile("Phone@H264 small");
    // The sizes run from barely larger than the icon to larger than most screens; the icon must
    // stay in its corner at all of them.
    for (const QSize size : {QSize(48, 48), QSize(400, 60), QSize(3000, 900)}) {
        selector_->resize(size);
        const QPixmap face = selector_->grab();
        EXPECT_EQ(face.size(), size);
        // The template's icon is drawn from (4, 4).
        EXPECT_EQ(face.toImage().pixelColor(6, 6), QColor(Qt::green)) << size.width();
    }
    selector_->show();
    QTest::mouseClick(selector_.get(), Qt::LeftButton);
    TEncoderProfileMenu& menu = selector_->DropDownMenu();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&menu));
    EXPECT_FALSE(menu.grab().isNull());
    QMenu* phone = Item("Phone")->menu();
    // The submenu is opened by itself, so the item geometry and the grabbed picture share one
    // coordinate system.
    phone->popup(QPoint(0, 0));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(phone));
    const QImage items = phone->grab().toImage();
    // The GPU stamp lies at the left of the H.264 item.
    const QRect gpu =
        TEncoderProfileMenuItem::GpuStampRect(phone->actionGeometry(Item("H264 small - CUDA")));
    EXPECT_EQ(items.pixelColor(gpu.center()),
              ProfileStamp(EProfileStamp::Gpu).toImage().pixelColor(gpu.center() - gpu.topLeft()));
}

TEST(SelectorTextFitTest, TheFontGrowsToAtMost18Points) {
    // This test has no fixture to create the application, which Qt needs before fonts can be
    // measured.
    TestApplication();
    struct Case {
        QRect area;
        bool twoLines;
        int largest; // at most
    };
    const QString name = "Phone", line = "H264 small", single = "Phone - H264 small";
    // The sizes are upper limits because text widths depend on the fonts installed. A square of
    // 100 by 100 favours two lines, while 60 by 20 is too low for them and keeps the text on one
    // small line.
    const Case cases[] = {
        {QRect(0, 0, 100000, 100000), false, 18},
        {QRect(0, 0, 100, 100), true, 18},
        {QRect(0, 0, 60, 20), false, 8},
    };
    for (const Case& c : cases) {
        const FittedText fitted = FitSelectorText(QFont(), c.area, name, single, line);
        EXPECT_LE(fitted.size, c.largest) << c.area.width();
        EXPECT_GE(fitted.size, 1) << c.area.width();
        EXPECT_EQ(fitted.twoLines, c.twoLines) << c.area.width();
    }
    // The limit alone would also accept a smaller font; with room to spare the size must reach
    // exactly 18.
    EXPECT_EQ(FitSelectorText(QFont(), QRect(0, 0, 100000, 100000), name, single, line).size, 18);
}

} // namespace zel_encoder_profile_selector_test
} // namespace pelvor::test
