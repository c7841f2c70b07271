// The dialog manager without windows: a scripted form answers, the answers are remembered in
// a scratch user hive.
#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <optional>

#include "app/dialog_manager.h"
#include "app/main_window_dialogs.h"
#include "app/published_dialog_definitions.h"
#include "app/user_prompt.h"
#include "foundation/localisable_properties.h"
#include "foundation/published_property_text.h"
#include "platform/registry.h"
#include "tests/foundation/settings_environment.h"

namespace pelvor::test {
namespace dialog_manager_test {

// Base path handed to the manager, while kAnswers is the key below it where the tests look for the
// remembered answers. The helpers open kAnswers directly, so the two constants have to change
// together.
constexpr const char* kPath = "\\Software\\Test\\Manager";
constexpr const char* kAnswers = "\\Software\\Test\\Manager\\ZELDialogs";

// Takes the place of the dialog window. A test queues results before it asks, Execute notes what
// it was given and hands out the queue from the front, and the test then reads shown and defaults.
// It leaves showing alone, so a test that needs an open form sets that flag itself.
class ScriptedForm : public IGenericDialogForm {
public:
    bool Showing() const override { return showing; }
    TDialogFormResult Execute(const TCustomZELDialogManager&, TZELDialogsBody& body) override {
        shown.push_back(body.RegKey);
        // Recorded at the moment of showing, so a test sees the default the form was really given
        // and not just what the definition holds afterwards.
        defaults.push_back(body.DefaultButton);
        if (during) during();
        // front() on an empty deque is undefined, so an unscripted showing gets a
        // value-initialised result. Tests that look just at the definition or at the recorded
        // defaults rely on this and queue nothing.
        if (results.empty()) return {};
        TDialogFormResult result = results.front();
        results.pop_front();
        return result;
    }

    bool showing = false;
    std::deque<TDialogFormResult> results;
    std::vector<std::string> shown;
    std::vector<std::uint8_t> defaults;
    std::function<void()> during;
};

// The parameters are in order of how often tests need them. The braces follow the member order of
// TDialogFormResult, which is answer, edit text, radio choice, checked, so swapping radio and
// checked here could still compile through an int.
TDialogFormResult Answered(int answer, bool checked = false, int radio = 0, std::string edit = "") {
    return {answer, std::move(edit), radio, checked};
}

class DialogManagerTest : public SettingsEnvironment {
protected:
    void SetUp() override {
        // The base set-up comes first, before anything below can touch settings or the registry.
        SettingsEnvironment::SetUp();
        manager_.ApplicationRegistryPath = kPath;
        // The pointer is kept for the length of a test, so it stays usable only while this
        // definition remains in the collection.
        question_ = &manager_.Dialogs.Add();
        question_->RegKey = "Dlg_Question";
        question_->Caption = "Question";
        question_->HTMLText = {"Go on?"};
        question_->Buttons = {mbYes, mbNo, mbCancel};
    }

    // Writes behind the manager's back, as if an earlier run had left the answer. The ASSERT
    // macros return from this helper and not from the calling test, so after a failure the test
    // runs on, already marked as failed.
    static void Store(const std::string& key, const std::string& value) {
        platform::TRegistry registry;
        ASSERT_TRUE(registry.OpenKey(kAnswers, true));
        registry.WriteString(key, value);
        ASSERT_TRUE(registry.CloseKey());
    }
    // Gives nullopt when the key is absent and also when just the value is absent, so a comparison
    // with nullopt covers both.
    static std::optional<std::string> Stored(const std::string& key) {
        platform::TRegistry registry;
        if (!registry.OpenKeyReadOnly(kAnswers)) return std::nullopt;
        return registry.ReadString(key);
    }
    void ShowRadioGroup() {
        question_->DlgRadioGroup.Visible = true;
        // Three lines make 2 the highest valid choice. The tests use it because it differs from
        // the 0 or 1 they start with.
        question_->DlgRadioGroup.Lines = {"one", "two", "three"};
    }
    // Passes nothing but the key. The null message, empty caption, mtCustom, empty button set and
    // mbIgnore each mean "not given", so the definition is shown with the values the test put into
    // it.
    int Ask() { return manager_.Display("Dlg_Question", nullptr, "", mtCustom, {}, mbIgnore); }

    // Declared before manager_ because the manager takes its address. Members are built in this
    // order and destroyed in reverse, so the form outlives the manager.
    ScriptedForm form_;
    TZELDialogManager manager_{&form_};
    TZELDialogsBody* question_ = nullptr;
};

TEST_F(DialogManagerTest, RememberedAnswersAreReturnedWithoutShowing) {
    // Stored is the registry text before asking. It holds a modal result in decimal, so "6"
    // replays as mrYes and "7" as mrNo, but with a visible radio group it holds the index of the
    // choice. Blanks around the number are accepted, and 99999999999 is turned down because it
    // does not fit a 32-bit integer.
    const struct {
        std::optional<std::string> Stored;
        bool Radio;
        int Expected;
        bool Shown;
    } cases[] = {
        {std::nullopt, false, mrYes, true},
        {"-1", false, mrYes, true},
        {"6", false, mrYes, false},
        {"7", false, mrNo, false},
        {"0", false, mrNone, false},
        {" 13 ", false, mrNoToAll, false},
        {"2", true, mrOk, false},    // the choice, answered as OK
        {"-1", true, mrYes, true},   // nothing remembered
        {"abc", false, mrYes, true}, // not a decimal integer: as good as nothing
        {"6x", false, mrYes, true},
        {"", false, mrYes, true},
        {"99999999999", false, mrYes, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Stored.value_or("(none)"));
        // Removes what the case before stored, otherwise the nullopt case and its successors would
        // not start from a known state.
        platform::TRegistry().DeleteKey(kAnswers);
        if (c.Stored) Store("Dlg_Question", *c.Stored);
        if (c.Radio) ShowRadioGroup();
        // Starts at 0, so the 2 expected further down can only have come from the stored text.
        question_->DlgRadioGroup.ChoiceIndex = 0;
        form_.shown.clear();
        // Assigning replaces the whole queue. A case answered from the registry leaves its
        // scripted answer unused, and that one must not reach the next case.
        form_.results = {Answered(mrYes)};

        EXPECT_EQ(Ask(), c.Expected);
        EXPECT_EQ(form_.shown.size(), c.Shown ? 1u : 0u);
        if (c.Radio && !c.Shown) {
            EXPECT_EQ(question_->DlgRadioGroup.ChoiceIndex, 2);
        }
        // Puts the group away again. Left visible, it would make the next case's stored number
        // read as a choice.
        question_->DlgRadioGroup.Visible = false;
    }
}

TEST_F(DialogManagerTest, CheckedAnswersAreRememberedButNeverCancelNoneOrARadioNo) {
    // An answer is stored only if the box was both visible and ticked. With the radio group
    // visible an mrOk stores the choice, here "2", in place of the answer's own number. An mrNo
    // must not be stored then, since reading a stored choice gives mrOk.
    const struct {
        int Answer;
        bool Checked, BoxVisible, Radio;
        std::optional<std::string> Expected;
    } cases[] = {
        {mrYes, true, true, false, "6"},   {mrNo, true, true, false, "7"},
        {mrOk, true, true, true, "2"}, // the radio choice
        {mrNo, true, true, true, {}},  // would replay as OK
        {mrCancel, true, true, false, {}}, {mrNone, true, true, false, {}},
        {mrYes, false, true, false, {}},   {mrYes, true, false, false, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Answer);
        // Also drops the remembered tip, so each case begins with an empty store.
        platform::TRegistry().DeleteKey(kAnswers);
        question_->DlgCheckBox.Visible = c.BoxVisible;
        question_->DlgRadioGroup.Visible = c.Radio;
        question_->DlgRadioGroup.Lines = {"one", "two", "three"};
        // An accepted answer writes its choice back into the definition, so the index is put back
        // for each case.
        question_->DlgRadioGroup.ChoiceIndex = 0;
        // The form reports choice 2 in every case, even without a radio group. That mrYes still
        // stores "6" shows that the choice counts only while the group is visible.
        form_.results = {Answered(c.Answer, c.Checked, 2)};
        EXPECT_EQ(Ask(), c.Answer);
        EXPECT_EQ(Stored("Dlg_Question"), c.Expected);
    }
}

TEST_F(DialogManagerTest, ANoOrCancelLeavesTheDefinitionAsItWas) {
    question_->DlgEdit.Visible = true;
    question_->DlgEdit.Text = "kept";
    ShowRadioGroup();
    question_->DlgRadioGroup.ChoiceIndex = 1;
    for (const int answer : {mrNo, mrCancel, mrNone}) {
        // The result carries a different text and a different choice, so copying it back despite
        // the refusal would change both fields checked below.
        form_.results = {Answered(answer, false, 2, "earlier showing")};
        Ask();
        EXPECT_EQ(question_->DlgEdit.Text, "kept") << answer;
        EXPECT_EQ(question_->DlgRadioGroup.ChoiceIndex, 1) << answer;
    }
    // The counterpart: mrYes does take the text and the choice into the definition.
    form_.results = {Answered(mrYes, false, 2, "typed")};
    Ask();
    EXPECT_EQ(question_->DlgEdit.Text, "typed");
    EXPECT_EQ(question_->DlgRadioGroup.ChoiceIndex, 2);
    // Position 1 gives the text typed for the question, while 2 and a negative position read as
    // empty text instead of failing.
    EXPECT_EQ(manager_.getDlgText(1), "typed");
    EXPECT_EQ(manager_.getDlgText(2), "");
    EXPECT_EQ(manager_.getDlgText(-1), "");
}

TEST_F(DialogManagerTest, RememberingShowsTheTipOnce) {
    // The first result answers the question. Storing it brings up the tip as a second showing,
    // which takes the second result. Ask still returns the question's answer and not the tip's,
    // and the ticked tip is stored under its own key as mrOk, which is 1.
    form_.results = {Answered(mrYes, true), Answered(mrOk, true)};
    EXPECT_EQ(Ask(), mrYes);
    EXPECT_EQ(form_.shown, (std::vector<std::string>{"Dlg_Question", "regKeyTip"}));
    EXPECT_EQ(Stored("regKeyTip"), "1");
    // Both are remembered now.
    EXPECT_EQ(Ask(), mrYes);
    // Still two showings: the second Ask found "6" in the registry, and no tip followed it.
    EXPECT_EQ(form_.shown.size(), 2u);
}

TEST_F(DialogManagerTest, AHiveThatCannotBeReadOrWrittenStillAsks) {
    const std::filesystem::path hive = dir_ / "config" / "user.hive";
    // A folder cannot be opened as a file, whoever runs the test, so this blocks the hive even for
    // root, whom file permissions would not stop.
    std::filesystem::create_directories(hive); // a folder where the hive file belongs
    question_->DlgCheckBox.Visible = true;
    // The two answers differ, so the mrNo below must come from a second showing and not from a
    // remembered mrYes.
    form_.results = {Answered(mrYes, true), Answered(mrNo, true)};
    EXPECT_EQ(Ask(), mrYes);
    EXPECT_EQ(Ask(), mrNo);
    // One showing for each question. As nothing could be stored, the tip about remembering does
    // not appear either.
    EXPECT_EQ(form_.shown.size(), 2u);
}

TEST_F(DialogManagerTest, NothingShowsWithoutAPathPastTheListOrOverAShowingForm) {
    // Count() is the first position past the end, so this checks the boundary itself.
    EXPECT_EQ(manager_.ShowDefinition(manager_.Dialogs.Count()), -1);
    // The path is still set here, so mrAbort can only be due to the showing form. Below it is the
    // other way round: the form is closed and the path is empty, which gives -1.
    form_.showing = true;
    EXPECT_EQ(Ask(), mrAbort);
    manager_.ApplicationRegistryPath.clear();
    form_.showing = false;
    EXPECT_EQ(Ask(), -1);
    // No results were queued, but the proof is this list: Execute was not reached in any of the
    // three calls.
    EXPECT_TRUE(form_.shown.empty());
}

TEST_F(DialogManagerTest, ASecondQuestionWhileOneShowsAnswersAbort) {
    // Differs from mrAbort, so the test fails if the hook does not run.
    int second = -2;
    // Runs inside the outer Execute, before that takes its result. The inner Ask finds the form
    // showing and returns without calling Execute, so the queued mrYes is still there for the
    // outer question.
    form_.during = [&] {
        form_.showing = true;
        form_.during = nullptr;
        second = Ask();
        form_.showing = false;
    };
    form_.results = {Answered(mrYes)};
    EXPECT_EQ(Ask(), mrYes);
    EXPECT_EQ(second, mrAbort);
}

TEST_F(DialogManagerTest, ADefaultOutsideTheButtonsBecomesNone) {
    // The question offers Yes, No and Cancel. OK is not among them, so the form is given
    // kNoDefaultButton, whereas mbNo below goes through unchanged.
    question_->DefaultButton = mbOK;
    Ask();
    question_->DefaultButton = mbNo;
    Ask();
    EXPECT_EQ(form_.defaults, (std::vector<std::uint8_t>{kNoDefaultButton, mbNo}));
    EXPECT_EQ(question_->DefaultButton, mbNo);
}

// Display applies its parts in a fixed order: message, caption, type, buttons, default. The first
// part not given ends the process and leaves the later ones unused, even if they have values. The
// "key alone" row passes a caption, a type and buttons, yet changes nothing because its message is
// null. Each following row gives one part more.
TEST_F(DialogManagerTest, DisplayTakesTheGivenPartsInTurn) {
    const std::vector<std::string> msg = {"<B>New</B>"};
    const struct {
        const char* Name;
        const std::vector<std::string>* Msg;
        std::string Caption;
        TMsgDlgType Type;
        TMsgDlgButtons Buttons;
        TMsgDlgBtn Default;
        std::vector<std::string> Lines;
        std::string ExpectedCaption;
        TMsgDlgType ExpectedType;
        TMsgDlgButtons ExpectedButtons;
        // The default before it is checked against the buttons. In the "buttons" row mbIgnore
        // leaves mbNo in place, but the new set is OK and Cancel, so the definition ends up with
        // kNoDefaultButton.
        std::uint8_t ExpectedDefault;
    } cases[] = {
        {"key alone",
         nullptr,
         "Other",
         mtError,
         {mbOK},
         mbOK,
         {"Go on?"},
         "Question",
         mtConfirmation,
         TMsgDlgButtons{mbYes, mbNo, mbCancel},
         mbNo},
        {"message",
         &msg,
         "",
         mtError,
         {mbOK},
         mbOK,
         msg,
         "Question",
         mtConfirmation,
         TMsgDlgButtons{mbYes, mbNo, mbCancel},
         mbNo},
        {"caption",
         &msg,
         "Other",
         mtCustom,
         {mbOK},
         mbOK,
         msg,
         "Other",
         mtConfirmation,
         TMsgDlgButtons{mbYes, mbNo, mbCancel},
         mbNo},
        {"type",
         &msg,
         "Other",
         mtError,
         {},
         mbOK,
         msg,
         "Other",
         mtError,
         TMsgDlgButtons{mbYes, mbNo, mbCancel},
         mbNo},
        {"buttons",
         &msg,
         "Other",
         mtError,
         {mbOK, mbCancel},
         mbIgnore,
         msg,
         "Other",
         mtError,
         TMsgDlgButtons{mbOK, mbCancel},
         mbNo},
        {"default",
         &msg,
         "Other",
         mtError,
         {mbOK, mbCancel},
         mbOK,
         msg,
         "Other",
         mtError,
         TMsgDlgButtons{mbOK, mbCancel},
         mbOK},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // Display writes the given parts into the definition itself and they stay there, so every
        // field is put back before each case.
        question_->Caption = "Question";
        question_->StoreDialogType(mtConfirmation);
        question_->HTMLText = {"Go on?"};
        question_->Buttons = {mbYes, mbNo, mbCancel};
        question_->DefaultButton = mbNo;
        manager_.Display("Dlg_Question", c.Msg, c.Caption, c.Type, c.Buttons, c.Default);
        EXPECT_EQ(question_->HTMLText, c.Lines);
        EXPECT_EQ(question_->Caption, c.ExpectedCaption);
        EXPECT_EQ(question_->DialogType(), c.ExpectedType);
        EXPECT_EQ(question_->Buttons, c.ExpectedButtons);
        // A default outside the buttons shows as none.
        EXPECT_EQ(question_->DefaultButton,
                  c.ExpectedButtons.Has(c.ExpectedDefault) ? c.ExpectedDefault : kNoDefaultButton);
    }
}

TEST_F(DialogManagerTest, DisplayOfAnUnknownKeyAddsADefinitionOnlyWithCaptionAndMessage) {
    const std::vector<std::string> msg = {"Hello"};
    const std::size_t before = manager_.Dialogs.Count();
    // A null message and then an empty caption: either is enough for Display to return 0 without
    // adding or showing anything.
    EXPECT_EQ(manager_.Display("Dlg_New", nullptr, "Caption", mtError, {mbOK}, mbOK), 0);
    EXPECT_EQ(manager_.Display("Dlg_New", &msg, "", mtError, {mbOK}, mbOK), 0);
    EXPECT_EQ(manager_.Dialogs.Count(), before);
    EXPECT_TRUE(form_.shown.empty());

    form_.results = {Answered(mrOk)};
    // This overload takes the message as one text and splits it into lines. The blank line between
    // "first" and "second" is lost on the way.
    EXPECT_EQ(manager_.Display("Dlg_New", "first\r\n\r\nsecond", "Caption", mtError, {mbOK}, mbOK),
              mrOk);
    const TZELDialogsBody& added = *manager_.Dialogs.Last();
    EXPECT_EQ(added.RegKey, "Dlg_New");
    EXPECT_EQ(added.Caption, "Caption"); // the type does not retitle it
    EXPECT_EQ(added.DialogType(), mtError);
    EXPECT_EQ(added.HTMLText, (std::vector<std::string>{"first", "second"}));
    EXPECT_EQ(form_.shown, std::vector<std::string>{"Dlg_New"});
}

TEST(DialogMessageTest, LinesSplitOutsideQuotesAndDropEmptyOnes) {
    // CR and LF each end a line. CRLF therefore leaves an empty line between the two, which is
    // dropped, while the blanks in " a " stay. Both kinds of quote protect a line break: in the
    // "it's" case the apostrophe opens a quote that closes after "fine", so only the break before
    // "end" splits.
    const struct {
        std::string In;
        std::vector<std::string> Out;
    } cases[] = {
        {"one\rtwo\nthree\r\n", {"one", "two", "three"}},
        {"\n\n a \n", {" a "}},
        {"say \"a\nb\" now\nnext", {"say \"a\nb\" now", "next"}},
        {"it's\nfine'\nend", {"it's\nfine'", "end"}},
        {"", {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitDialogMessage(c.In), c.Out) << c.In;
}

TEST(DialogDefinitionTest, TheTypeRetitlesOnlyTypeCaptions) {
    const struct {
        std::string Caption;
        TMsgDlgType From, To;
        std::string Expected;
    } cases[] = {
        {"", mtInformation, mtWarning, "Warning"},
        {"Information", mtInformation, mtError, "Error"},
        {"Error", mtError, mtConfirmation, "Confirmation"},
        {"Confirmation", mtConfirmation, mtInformation, "Information"},
        {"Warning", mtWarning, mtCustom, ""},
        {"Own words", mtInformation, mtWarning, "Own words"},
        {"information", mtInformation, mtWarning, "information"}, // case counts
        {"Error", mtWarning, mtWarning, "Error"},                 // same type: no change
    };
    for (const auto& c : cases) {
        TZELDialogsBody body;
        // StoreDialogType sets the starting type and the caption is written after it, so each case
        // begins with exactly its own pair. SetDialogType is the call that may retitle.
        body.StoreDialogType(c.From);
        body.Caption = c.Caption;
        body.SetDialogType(c.To);
        EXPECT_EQ(body.Caption, c.Expected) << c.Caption << " -> " << int(c.To);
        EXPECT_EQ(body.DialogType(), c.To);
    }
    EXPECT_EQ(TZELDialogsBody().Caption, "Information");
}

TEST(DialogDefinitionTest, EmptyOverridesReadAsTheButtonsDefaults) {
    TDlgButtonsOverride overrides;
    EXPECT_EQ(overrides.Text(mbNoToAll), "No to All");
    EXPECT_EQ(overrides.Text(mbYesToAll), "Yes to All");
    EXPECT_EQ(overrides.Text(mbHelp), "Help");
    overrides.SetText(mbYes, "Sure");
    EXPECT_EQ(overrides.Text(mbYes), "Sure");
    // An empty text removes the override rather than giving the button an empty caption.
    overrides.SetText(mbYes, "");
    EXPECT_EQ(overrides.Text(mbYes), "Yes");
    // Help and the "no default" value have no modal answer to give, so both map to mrNone.
    EXPECT_EQ(DefaultButtonAnswer(mbHelp), mrNone);
    EXPECT_EQ(DefaultButtonAnswer(kNoDefaultButton), mrNone);
    EXPECT_EQ(DefaultButtonAnswer(mbYesToAll), mrYesToAll);
}

TEST(DialogDefinitionTest, NewKeysAreNumberedFromTheCountAndTheFormTitleNamesTheApplication) {
    TZELDialogsBodyCollection dialogs;
    dialogs.Add().RegKey = "regKey1";
    EXPECT_EQ(dialogs.Add().RegKey, "regKey2"); // regKey1 is taken
    // Two definitions are present, so the search starts at regKey2, finds it taken and moves on to
    // regKey3.
    EXPECT_EQ(dialogs.Add().RegKey, "regKey3");
    // Keys are compared with regard to case, and a miss gives null.
    EXPECT_EQ(dialogs.GetItemByRegKey("regkey2"), nullptr);
    EXPECT_EQ(dialogs.GetItemByRegKey("regKey2"), &dialogs.Items(1));

    dialogs.Items(0).DlgRadioGroup.Lines = {"a"};
    TZELDialogsBodyCollection copy;
    // The target already has an item, so the count of three shows that AssignTo replaces the
    // content and does not append to it.
    copy.Add();
    dialogs.AssignTo(copy);
    ASSERT_EQ(copy.Count(), 3u);
    EXPECT_EQ(copy.Items(0).DlgRadioGroup.Lines, std::vector<std::string>{"a"});
    // The items are copies at their own addresses, so editing one collection leaves the other as
    // it was.
    EXPECT_NE(&copy.Items(0), &dialogs.Items(0));

    TZELDialogsBody body;
    // The placeholder stands for the application's name. If that is empty, the title falls back to
    // the type's name, and for mtCustom, which has no name, to "Dialog". Other captions are used
    // as they are.
    body.Caption = "$APP_NAME";
    EXPECT_EQ(DialogFormCaption(body, "Pelvor"), "Pelvor");
    EXPECT_EQ(DialogFormCaption(body, ""), "Information");
    body.StoreDialogType(mtCustom);
    EXPECT_EQ(DialogFormCaption(body, ""), "Dialog");
    body.Caption = "Mine";
    EXPECT_EQ(DialogFormCaption(body, "Pelvor"), "Mine");
}

TEST_F(DialogManagerTest, ResetForgetsOnlyWhatIsRemembered) {
    Store("Dlg_Question", "6");
    // No definition has this key, so the reset must pass over it.
    Store("Unrelated", "6");
    manager_.ResetRegistry();
    // Forgetting writes "-1", which reads as nothing remembered, instead of deleting the value. A
    // key with no stored value, such as the tip's, is not created.
    EXPECT_EQ(Stored("Dlg_Question"), "-1");
    EXPECT_EQ(Stored("regKeyTip"), std::nullopt);
    EXPECT_EQ(Stored("Unrelated"), "6");
}

TEST_F(DialogManagerTest, MainWindowHasItsSixQuestionsAndHonoursStoredAnswers) {
    LoadMainWindowDialogs(manager_);
    // Six although SetUp had already added a question: loading replaces the list. question_ must
    // not be used from here on.
    ASSERT_EQ(manager_.Dialogs.Count(), 6u);
    EXPECT_EQ(manager_.ApplicationRegistryPath, kManagerRegistryPath);
    const struct {
        const char* Key;
        std::size_t Line, TrailingBlanks;
    } trailing[] = {
        {"Dlg_PatchISO", 1, 40},
        {"Dlg_SwitchToMultisession", 2, 1},
        {"Dlg_RemoveEntry", 0, 2},
        {"Dlg_CloseMultisession", 2, 19},
    };
    // Pins the blanks at the end of the texts, which an editor could strip unnoticed. A line of 10
    // characters whose last non-blank is at index 7 gives 10 - 7 - 1 = 2.
    for (const auto& t : trailing) {
        const std::string& line = manager_.Dialogs.GetItemByRegKey(t.Key)->HTMLText.at(t.Line);
        EXPECT_EQ(line.size() - line.find_last_not_of(' ') - 1, t.TrailingBlanks) << t.Key;
    }
    for (std::size_t i = 0; i < manager_.Dialogs.Count(); ++i)
        EXPECT_FALSE(manager_.Dialogs.Items(i).DlgCheckBox.Visible);

    // No box to tick, so nothing is remembered and no tip shows; a stored answer still counts.
    form_.results = {Answered(mrYes, true)};
    EXPECT_EQ(manager_.Display("Dlg_PatchISO", nullptr, "", mtCustom, {}, mbIgnore), mrYes);
    // Return answers the image question (Yes: the changed image is kept).
    EXPECT_EQ(form_.defaults, std::vector<std::uint8_t>{mbYes});
    platform::TRegistry registry;
    // The load changed the manager's path, so the Store and Stored helpers, which are tied to
    // kAnswers, would look in the wrong place.
    ASSERT_TRUE(registry.OpenKey(std::string(kManagerRegistryPath) + "\\ZELDialogs", true));
    EXPECT_FALSE(registry.ValueExists("Dlg_PatchISO"));
    registry.WriteString("Dlg_RemoveEntry", "6");
    ASSERT_TRUE(registry.CloseKey());
    EXPECT_EQ(manager_.Display("Dlg_RemoveEntry", nullptr, "", mtCustom, {}, mbIgnore), mrYes);
    // The stored "6" answered Dlg_RemoveEntry, so the list still holds just the first question.
    EXPECT_EQ(form_.shown, std::vector<std::string>{"Dlg_PatchISO"});
}

TEST(PublishedDialogsTest, TheDialogsRuleReadsAndWritesCaptionAndMessage) {
    TZELDialogManager manager;
    LoadMainWindowDialogs(manager);
    Tsaved_prop rule("Dialogs", PROP_COLLECTION);
    // The rule names the properties to read and their order. An item's value then joins them as
    // Name=value with "|" between them, and the lines of the message are joined with a line feed.
    rule.SubPropNames = {"Caption", "HTMLText"};
    const std::unique_ptr<IPublishedObject> dialogs = PublishedDialogDefinitions(manager.Dialogs);
    ASSERT_EQ(dialogs->ItemCount(), 6u);
    EXPECT_EQ(rule.Get_collection_Item_value(dialogs.get(), 3),
              "Caption=Confirmation|HTMLText=You are starting to add a new session on a "
              "multisession disk.\n\nDo you want to close this disk after burn?" +
                  std::string(19, ' '));

    // Item 4 is a view of the manager's own definition. What is set through it shows up when the
    // definition is looked up by its key below.
    const std::unique_ptr<IPublishedObject> item = dialogs->Item(4);
    ASSERT_TRUE(SetPropTextPath(*item, "Caption", "Greffon"));
    ASSERT_TRUE(SetPropTextPath(*item, "HTMLText", "<B>Retirer ?</B>"));
    const TZELDialogsBody& plugin = *manager.Dialogs.GetItemByRegKey("Dlg_RemovePlugin");
    EXPECT_EQ(plugin.Caption, "Greffon");
    EXPECT_EQ(plugin.HTMLText, std::vector<std::string>{"<B>Retirer ?</B>"});
    // Six items end at index 5, so 6 is just past the end and gives null.
    EXPECT_EQ(dialogs->Item(6), nullptr);
}

} // namespace dialog_manager_test
} // namespace pelvor::test
