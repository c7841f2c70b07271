// The project views over a changing project: the models' consistency, texts and columns per
// mode, renaming through the name sanitiser, the context menus and the double click.
#include <QAbstractItemModelTester>
#include <QAction>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QTest>
#include <gtest/gtest.h>

#include "foundation/size_texts.h"
#include "foundation/ui/windows_colour.h"
#include "tests/app_ui/project_views_fixture.h"

namespace pelvor::test {
namespace project_views_test {

// Drives the project views through their models, sort proxy, menu actions and name editor, and
// compares the project's entries with what the views then show. Entries made directly with NewFile
// or NewFolder reach the list through Show, which refreshes and selects a folder; Row finds an
// entry in the folder shown and maps it through the proxy. Questions take their answers from
// prompt_->Answers, filled before the call that asks. Several tests run a table of cases over one
// project, so a case can start from the names the case before it left.
TEST_F(ProjectViewsTest, ModelsStayConsistentWhileTheProjectChanges) {
    using Tester = QAbstractItemModelTester;
    // The testers listen to the models' change signals from here on, so they must be attached
    // before the first change. With Fatal, a row inserted, moved or removed without matching
    // signals ends the process at that point rather than failing a later comparison.
    Tester folders(&views_->FolderModel(), Tester::FailureReportingMode::Fatal);
    Tester files(&views_->FileModel(), Tester::FailureReportingMode::Fatal);
    Tester sorted(&views_->FileProxy(), Tester::FailureReportingMode::Fatal);

    Source("music/a.mp3");
    Source("music/inner/b.mp3");
    Source("c.txt");
    // A directory and a file are added in one call. The directory becomes one entry of the root
    // with its contents below it, so the list shows two rows, while the folder tree, which holds
    // no files, has one child under the root.
    views_->AddFilesToFolder({(source_ / "music").string(), (source_ / "c.txt").string()}, Root());
    ASSERT_EQ(TargetNames(Root()), (std::vector<std::string>{"music\\", "c.txt"}));
    EXPECT_EQ(&views_->CurrentFolder(), &Root());
    EXPECT_EQ(views_->FileProxy().rowCount(), 2);
    EXPECT_EQ(views_->FolderModel().rowCount(views_->FolderModel().IndexOf(Root())), 1);

    TManagerFolderEntry& music = Root().GetFolders(0);
    views_->SelectFolder(&music);
    EXPECT_EQ(views_->FileProxy().rowCount(), 2); // inner\ and a.mp3

    // A folder dragged below itself stays; dropped on a file it goes to the file's folder.
    TManagerFolderEntry& inner = music.GetFolders(0);
    // mimeData hands its result to the caller, so the unique_ptr owns it; the reset below frees
    // the first drag's data before the second drop.
    std::unique_ptr<QMimeData> dragged(
        views_->FolderModel().mimeData({views_->FolderModel().IndexOf(music)}));
    views_->DropOn(*dragged, &inner);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"music\\", "c.txt"}));
    dragged.reset(views_->FolderModel().mimeData({views_->FolderModel().IndexOf(inner)}));
    EXPECT_TRUE(views_->DropOn(*dragged, &Root().GetFiles(0)));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"music\\", "inner\\", "c.txt"}));
    EXPECT_EQ(&views_->CurrentFolder(), &Root());

    prompt_->Answers = {mrYes};
    views_->SelectFolder(&Root());
    SelectRows({&Root().GetFolders(0)});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"inner\\", "c.txt"}));

    // The folder shown is itself removed by the clearing. The views have to fall back to the root,
    // or CurrentFolder would go on naming a folder the project no longer holds.
    views_->SelectFolder(&Root().GetFolders(0));
    prompt_->Answers = {mrYes};
    views_->ClearProject();
    EXPECT_EQ(views_->FileProxy().rowCount(), 0);
    EXPECT_EQ(&views_->CurrentFolder(), &Root());

    // An audio CD project shows no folder tree, so the root must be the current folder: there
    // would be no tree in which to choose another.
    project_->SetProjectMode(PM_AudioCD);
    views_->Refresh();
    EXPECT_TRUE(views_->vst_Folders->isHidden());
    EXPECT_EQ(&views_->CurrentFolder(), &Root());
}

TEST_F(ProjectViewsTest, ColumnsFollowTheProjectMode) {
    // The flags stand in the order of the FLC_ columns, as the captions below list them. For
    // PM_AudioCD they leave #, Name, Type and Duration; for PM_MP3 the converted size joins Name,
    // Type and Duration, and the number goes.
    const struct {
        std::uint8_t mode;
        std::vector<bool> shown; // # Name Type Size Duration Created Modified Converted
    } cases[] = {
        {PM_Data, {false, true, true, true, false, true, true, false}},
        {PM_AudioCD, {true, true, true, false, true, false, false, false}},
        {PM_MP3, {false, true, true, false, true, false, false, true}},
        {PM_DVDVideo, {false, true, true, true, false, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        project_->SetProjectMode(c.mode);
        views_->Refresh();
        // The loop indexes the flags by column without a bounds check, so a column added before
        // FLC_Count needs a flag in every row of the table.
        for (int column = 0; column < FLC_Count; ++column)
            EXPECT_EQ(!views_->vst_Files->isColumnHidden(column), c.shown[column]) << column;
        EXPECT_EQ(views_->vst_Folders->isHidden(), c.mode == PM_AudioCD);
    }
    // The captions are read from the file model and not from the view, so columns hidden in the
    // table's last mode, PM_DVDVideo, are compared too.
    QStringList captions;
    for (int column = 0; column < FLC_Count; ++column)
        captions
            << views_->FileModel().headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
    EXPECT_EQ(captions, (QStringList{"#", "Name", "Type", "Size", "Duration", "Date created",
                                     "Date modified", "Size converted"}));
}

TEST_F(ProjectViewsTest, RowTextsOfFilesAndFolders) {
    project_->SetProjectMode(PM_MP3);
    // The folder has no size of its own: the 3000 bytes of the file inside it are what its Size
    // column must show. Its Duration stays empty, although the song's is filled.
    TManagerFolderEntry& folder = Root().NewFolder(0, nullptr, "Live");
    folder.NewFile(0, nullptr, "/src/in.wav").Size = 3000;
    // The flag given here is what turns the row grey further down; the folder is made with 0 and
    // so returns no foreground colour. It does not keep the name from following the project:
    // song.wav is listed as song.mp3.
    TManagerFileEntry& song = Root().NewFile(Bs_FromISOImage, nullptr, "/src/song.wav");
    song.Size = 2048;
    // 89.4 seconds are one minute and 29.4 seconds, shown as 0h01m29s without the fraction.
    song.Duration = 89.4;
    Show(Root());

    // Reads a cell through Row, so the text comes by way of the sort proxy, as the list itself
    // gets it.
    const auto text = [this](const TManagerBaseEntry& entry, int column) {
        return Row(entry, column).data().toString().toStdString();
    };
    // Numbers run over folders and files together, folders first: the folder is 1 and the song 2.
    EXPECT_EQ(text(folder, FLC_Number), "1");
    EXPECT_EQ(text(song, FLC_Number), "2");
    EXPECT_EQ(text(song, FLC_Name), "song.mp3"); // measured files of an MP3 project
    EXPECT_EQ(text(folder, FLC_Type), "File folder");
    EXPECT_EQ(text(folder, FLC_Size), SizeToText(3000));
    EXPECT_EQ(text(song, FLC_Size), SizeToText(2048));
    EXPECT_EQ(text(song, FLC_Duration), "0h01m29s");
    EXPECT_EQ(text(folder, FLC_Duration), "");
    EXPECT_EQ(text(song, FLC_ConvertedSize), SizeToText(song.MP3ConvertedSize()));
    EXPECT_FALSE(text(song, FLC_Modified).empty());
    // A folder without a source has no date to show.
    EXPECT_EQ(text(folder, FLC_Created), "");
    EXPECT_EQ(text(folder, FLC_Modified), "");
    // Flagged entries are grey, the others keep the view's colour.
    EXPECT_EQ(Row(song).data(Qt::ForegroundRole).value<QColor>(), PaintColour(0x3B3B3B));
    EXPECT_FALSE(Row(folder).data(Qt::ForegroundRole).isValid());
    // The root has no name of its own to show in the tree; its text is the project's name.
    EXPECT_EQ(views_->FolderModel().IndexOf(Root()).data().toString().toStdString(),
              project_->ProjectName());
}

TEST_F(ProjectViewsTest, HeaderClickSortsWithoutRegardToCase) {
    // The names are added in an order that is neither the expected one nor its reverse. Comparing
    // by character code would put C.txt first, since capitals come before small letters, so a
    // case-sensitive sort fails here too.
    for (const char* name : {"/src/b.txt", "/src/C.txt", "/src/a.txt"})
        Root().NewFile(0, nullptr, name);
    Show(Root());
    // Setting the indicator makes the header emit the signal that a click on it leads to, and the
    // sorting hangs on that signal. The names are then read from the proxy, where the sorted order
    // lives.
    views_->vst_Files->header()->setSortIndicator(FLC_Name, Qt::AscendingOrder);
    QStringList names;
    for (int row = 0; row < views_->FileProxy().rowCount(); ++row)
        names << views_->FileProxy().index(row, FLC_Name).data().toString();
    EXPECT_EQ(names, (QStringList{"a.txt", "b.txt", "C.txt"}));
}

TEST_F(ProjectViewsTest, RenamingCleansTheNameAndRefusesWhatItMust) {
    TManagerFolderEntry& folder = Root().NewFolder(0, nullptr, "Folder");
    TManagerFileEntry& song = Root().NewFile(0, nullptr, "/src/x.mp3");
    TManagerFolderEntry& locked = Root().NewFolder(BS_ReadOnly, nullptr, "VIDEO_TS");
    Show(Root());
    // The folder's three cases build on each other: "a:b*c" loses its two invalid characters and
    // becomes abc, and the next two leave that name alone. Blanks are refused silently, while "<>"
    // still brings the balloon because characters were removed, though nothing remained to use as
    // a name.
    const struct {
        const char* what;
        TManagerBaseEntry* entry;
        const char* typed;
        const char* name;
        bool balloon;
    } cases[] = {
        {"invalid characters", &folder, "a:b*c", "abc", true},
        {"blanks", &folder, "   ", "abc", false},
        {"only invalid characters", &folder, "<>", "abc", true},
        {"a file keeps its extension", &song, "track", "track.mp3", false},
        {"read-only", &locked, "other", "VIDEO_TS", false},
    };
    // The editor offers a file's stem: the extension stays.
    EXPECT_EQ(Row(song).data(Qt::EditRole).toString(), "x");
    EXPECT_EQ(Row(folder).data(Qt::EditRole).toString(), "Folder");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Hides the balloon of the case before, so that the visibility checked below belongs to
        // this rename.
        views_->Balloon().Expire();
        // Writes through the proxy with the edit role, as an editor in the list commits its text.
        // Row is asked afresh for every use because a new name can give the entry another place in
        // the sorted list.
        views_->FileProxy().setData(Row(*c.entry), QString::fromUtf8(c.typed), Qt::EditRole);
        EXPECT_EQ(c.entry->TargetName(), c.name);
        EXPECT_EQ(Row(*c.entry).data().toString().toStdString(), c.name);
        EXPECT_EQ(views_->Balloon().isVisible(), c.balloon);
    }
    // The last two cases show no balloon, so the title and text still read here are those of the
    // "<>" case; expiring hides the balloon but keeps its words.
    EXPECT_EQ(views_->Balloon().Title(), "Invalid characters have been removed");
    EXPECT_EQ(views_->Balloon().Text(),
              "Your text name can't contain the following characters :\n\\ / : ; * ? \" < > |");
    // The flags are asked of the file model, so the proxy's index has to be mapped back first.
    // Without the editable flag the list opens no editor on the read-only folder.
    EXPECT_FALSE(views_->FileModel().flags(views_->FileProxy().mapToSource(Row(locked))) &
                 Qt::ItemIsEditable);
    // The tree shows a folder renamed in the list.
    EXPECT_EQ(views_->FolderModel().IndexOf(folder).data().toString(), "abc");
}

// A rename to the name a sibling of the same kind holds is refused, and a balloon says why
// (the name is compared as the disc would: without regard to case).
TEST_F(ProjectViewsTest, RenamingToASiblingsNameSaysWhy) {
    TManagerFolderEntry& folder = Root().NewFolder(0, nullptr, "Folder");
    Root().NewFolder(0, nullptr, "Other");
    TManagerFileEntry& song = Root().NewFile(0, nullptr, "/src/x.mp3");
    Root().NewFile(0, nullptr, "/src/taken.mp3");
    Show(Root());
    // The balloon names the sibling as it is stored, not as typed: "OTHER" is answered with
    // "Other". For the song the kept extension is added before the comparison, so "taken" meets
    // taken.mp3.
    const struct {
        TManagerBaseEntry* entry;
        const char* typed;
        const char* name;
        const char* text;
    } cases[] = {
        {&folder, "OTHER", "Folder", "This folder already holds a folder named \"Other\"."},
        {&song, "taken", "x.mp3", "This folder already holds a file named \"taken.mp3\"."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        views_->Balloon().Expire();
        // A refused rename returns false from setData, and the entry keeps its old name.
        EXPECT_FALSE(
            views_->FileProxy().setData(Row(*c.entry), QString::fromUtf8(c.typed), Qt::EditRole));
        EXPECT_EQ(c.entry->TargetName(), c.name);
        ASSERT_TRUE(views_->Balloon().isVisible());
        EXPECT_EQ(views_->Balloon().Title(), "The name is already taken");
        EXPECT_EQ(views_->Balloon().Text().toStdString(), c.text);
    }
}

// The project name is the disc's volume label: a name longer than the written file systems
// keep is refused with the limit said, never cut on the disc without a word.
TEST_F(ProjectViewsTest, AProjectNameLongerThanTheVolumeLabelIsRefusedWithItsLimit) {
    const QModelIndex root = views_->FolderModel().IndexOf(Root());
    // Exactly 16 characters, the most allowed with Joliet on; the third case adds one more to
    // reach 17. Without Joliet the limit is 32, which the row of y's meets exactly.
    const std::string longest = "Holiday 2024 CD1";
    const std::string tooLong(62, 'x');
    // A refused name leaves the one before it in place, so the expected names carry over: the
    // third case keeps the name the second set, and the last keeps the 32 y's of the fourth.
    const struct {
        bool joliet;
        std::string typed;
        std::string name;
        const char* balloon; // null: none
    } cases[] = {
        {true, tooLong, "New project", "A disc name holds at most 16 characters; this one has 62."},
        {true, longest, longest, nullptr},
        {true, longest + "7", longest, "A disc name holds at most 16 characters; this one has 17."},
        {false, std::string(32, 'y'), std::string(32, 'y'), nullptr},
        {false, tooLong, std::string(32, 'y'),
         "A disc name holds at most 32 characters; this one has 62."},
    };
    project_->SetProjectName("New project");
    views_->Refresh();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        // The setting changes between cases with no refresh of the views, so both the check in
        // setData and the tooltip must work out the limit when they are asked.
        settings_->Be_IncludeJolietFs = c.joliet;
        views_->Balloon().Expire();
        views_->FolderModel().setData(root, QString::fromStdString(c.typed), Qt::EditRole);
        EXPECT_EQ(project_->ProjectName(), c.name);
        ASSERT_EQ(views_->Balloon().isVisible(), c.balloon != nullptr);
        if (c.balloon) {
            EXPECT_EQ(views_->Balloon().Title(), "The disc name is too long");
            EXPECT_EQ(views_->Balloon().Text().toStdString(), c.balloon);
        }
        EXPECT_EQ(root.data(Qt::ToolTipRole).toString().toStdString(),
                  c.joliet ? "The disc's name: at most 16 characters"
                           : "The disc's name: at most 32 characters");
    }
}

// A rename takes the whole text typed in the file list's editor; the source's extension,
// which the editor shows after the text, follows it.
TEST_F(ProjectViewsTest, RenamingAFileKeepsEverythingTyped) {
    TManagerFileEntry& notes = Root().NewFile(0, nullptr, Source("notes.dat"));
    TManagerFileEntry& readme = Root().NewFile(0, nullptr, Source("README"));
    // The window has to be shown for the list to open a real editor that can take key presses.
    views_->show();
    // Only the source's own extension counts as one already typed: "newname.bin" still gains .dat,
    // and the dot in "Version 1.5 notes" starts no extension. "again.DAT" matches without regard
    // to case and is not doubled. README has no extension, so its new name is taken as typed.
    const struct {
        TManagerFileEntry* entry;
        const char* typed;
        const char* name;
        const char* shown; // the extension the editor shows; null for none
    } cases[] = {
        {&notes, "Version 1.5 notes", "Version 1.5 notes.dat", ".dat"},
        {&notes, "newname.bin", "newname.bin.dat", ".dat"},
        {&notes, "again.DAT", "again.DAT", ".dat"},
        {&readme, "readme.txt", "readme.txt", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        Show(Root());
        SelectRows({c.entry});
        views_->vst_Files->setCurrentIndex(Row(*c.entry));
        views_->RenameFile();
        // An item view makes its editors children of the viewport, so the line edit is looked for
        // there. The kept extension is a label inside the editor, absent for README.
        auto* editor = views_->vst_Files->viewport()->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        const auto* extension = editor->findChild<QLabel*>("Lb_KeptExtension");
        ASSERT_EQ(extension != nullptr, c.shown != nullptr);
        if (c.shown) {
            EXPECT_EQ(extension->text().toStdString(), c.shown);
        }
        // Typing must replace the stem the editor opened with; without the selection the keys
        // could be added to it.
        editor->selectAll();
        QTest::keyClicks(editor, QString::fromUtf8(c.typed));
        QTest::keyClick(editor, Qt::Key_Return);
        QCoreApplication::processEvents(); // the delegate commits from a queued call
        // processEvents can leave deferred deletions pending, so they are delivered by hand.
        // Otherwise the closed editor could still be a child of the viewport, and findChild would
        // return it in the next case.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(c.entry->TargetName(), c.name);
    }
}

TEST_F(ProjectViewsTest, FilesMenuShowsWhatAppliesToTheSelection) {
    const std::string onDisk = Source("here.mp3");
    TManagerFileEntry& plain = Root().NewFile(0, nullptr, onDisk);
    TManagerFileEntry& missing = Root().NewFile(0, nullptr, "/nowhere/gone.mp3");
    TManagerFileEntry& locked = Root().NewFile(BS_ReadOnly, nullptr, "/src/locked.mp3");
    TManagerFileEntry& earlier = Root().NewFile(Bs_FromPreviousSessions, nullptr, "/src/old.mp3");
    // PlayingFile captures this variable by reference, so every case can change what is playing by
    // assigning it before PrepareFilesMenu runs.
    const TManagerBaseEntry* playing = nullptr;
    views_->PlayingFile = [&playing] { return playing; };

    struct Shown {
        bool rename, remove, open, stop, play, moves;
    };
    // Renaming and opening need a single row, and opening also needs the file on disk. Removing
    // takes several rows, but one locked row among them hides it for all. Play and stop replace
    // each other for a single audio track, and moving is offered for audio CDs, with two rows as
    // well.
    const struct {
        const char* what;
        std::uint8_t mode;
        std::vector<const TManagerBaseEntry*> rows;
        const TManagerBaseEntry* playing;
        Shown shown;
    } cases[] = {
        {"a file on disk", PM_Data, {&plain}, nullptr, {true, true, true, false, false, false}},
        {"a missing file", PM_Data, {&missing}, nullptr, {true, true, false, false, false, false}},
        {"read-only", PM_Data, {&locked}, nullptr, {false, false, false, false, false, false}},
        {"previous session",
         PM_Data,
         {&earlier},
         nullptr,
         {false, false, false, false, false, false}},
        {"two rows",
         PM_Data,
         {&plain, &missing},
         nullptr,
         {false, true, false, false, false, false}},
        {"two rows, one locked",
         PM_Data,
         {&plain, &locked},
         nullptr,
         {false, false, false, false, false, false}},
        {"audio track", PM_AudioCD, {&plain}, nullptr, {true, true, true, false, true, true}},
        {"audio track playing",
         PM_AudioCD,
         {&plain},
         &plain,
         {true, true, true, true, false, true}},
        {"audio, two rows",
         PM_AudioCD,
         {&plain, &missing},
         nullptr,
         {false, true, false, false, false, true}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project_->SetProjectMode(c.mode);
        Show(Root());
        views_->vst_Files->clearSelection();
        for (const TManagerBaseEntry* row : c.rows)
            views_->vst_Files->selectionModel()->select(Row(*row), QItemSelectionModel::Select |
                                                                       QItemSelectionModel::Rows);
        playing = c.playing;
        views_->PrepareFilesMenu();
        // The actions' visibility tells what the menu would hold, so no menu has to be opened,
        // which would block the test.
        EXPECT_EQ(views_->It_RenameFile->isVisible(), c.shown.rename);
        EXPECT_EQ(views_->It_RemoveFiles->isVisible(), c.shown.remove);
        EXPECT_EQ(views_->It_OpenFile->isVisible(), c.shown.open);
        EXPECT_EQ(views_->It_StopPlaying->isVisible(), c.shown.stop);
        EXPECT_EQ(views_->It_PlayFile->isVisible(), c.shown.play);
        EXPECT_EQ(views_->It_MoveUp->isVisible(), c.shown.moves);
        EXPECT_EQ(views_->It_MoveDown->isVisible(), c.shown.moves);
    }
}

TEST_F(ProjectViewsTest, FoldersMenuShowsWhatAppliesToTheFolder) {
    // This folder's source is the scratch directory, which exists, so it can be opened in
    // Explorer; "Listed" names no directory on disk and cannot.
    TManagerFolderEntry& onDisk = Root().NewFolder(0, nullptr, source_.path().string());
    TManagerFolderEntry& fromList = Root().NewFolder(0, nullptr, "Listed");
    TManagerFolderEntry& locked = Root().NewFolder(BS_ReadOnly, nullptr, "VIDEO_TS");
    struct Shown {
        bool remove, renameFolder, renameProject, clear, addFolder, open;
    };
    // The root can be cleared but not removed, and renaming it means renaming the project, which
    // an image burnt as it is does not offer. A read-only folder still takes a new folder, and an
    // audio CD's root does not.
    const struct {
        const char* what;
        std::uint8_t mode;
        TManagerFolderEntry* folder;
        Shown shown;
    } cases[] = {
        {"root", PM_Data, &Root(), {false, false, true, true, true, false}},
        {"folder on disk", PM_Data, &onDisk, {true, true, false, false, true, true}},
        {"folder of a list", PM_Data, &fromList, {true, true, false, false, true, false}},
        {"read-only folder", PM_DVDVideo, &locked, {false, false, false, false, true, false}},
        {"root of an audio CD", PM_AudioCD, &Root(), {false, false, true, true, false, false}},
        {"root of an image burnt as it is",
         PM_BurnISO,
         &Root(),
         {false, false, false, true, true, false}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project_->SetProjectMode(c.mode);
        views_->PrepareFoldersMenu(c.folder);
        EXPECT_EQ(views_->It_RemoveFolder->isVisible(), c.shown.remove);
        EXPECT_EQ(views_->It_RenameFolder->isVisible(), c.shown.renameFolder);
        EXPECT_EQ(views_->It_RenameProject->isVisible(), c.shown.renameProject);
        EXPECT_EQ(views_->It_ClearProject->isVisible(), c.shown.clear);
        EXPECT_EQ(views_->It_AddNewFolder->isVisible(), c.shown.addFolder);
        EXPECT_EQ(views_->It_OpenFolderInExplorer->isVisible(), c.shown.open);
    }
}

// Files added that are all refused change nothing: a saved project stays saved (a DVD-Video
// folder opened read-only included); one file taken changes it.
TEST_F(ProjectViewsTest, AnAddThatTakesNothingLeavesTheProjectSaved) {
    // Source creates its files while the table is built; the path of gone.txt is merely put
    // together, so no such file exists when it is added.
    const struct {
        const char* what;
        std::uint8_t mode;
        std::string file;
        bool saved;
    } cases[] = {
        {"a note into a DVD-Video project", PM_DVDVideo, Source("notes.txt"), true},
        {"a file gone", PM_Data, (source_.path() / "gone.txt").string(), true},
        {"a file", PM_Data, Source("a.txt"), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project_->Clear();
        project_->SetProjectMode(c.mode);
        // Marked as saved after the clearing and the mode change, so that nothing but the add
        // below can account for an unsaved project.
        project_->SetUpToDate(true);
        prompt_->InvalidFiles.clear();
        views_->AddFilesToFolder({c.file}, Root());
        EXPECT_EQ(project_->UpToDate(), c.saved);
        // The refused files are reported to the prompt: the list is filled in the two cases that
        // stay saved and empty when a.txt is taken.
        EXPECT_EQ(prompt_->InvalidFiles.empty(), !c.saved);
    }
}

TEST_F(ProjectViewsTest, DoubleClickOpensTheFolderItselfOrPlaysAnAudioFile) {
    // Two folders of one source: the double click must open the one clicked.
    Root().NewFolder(0, nullptr, "New folder");
    TManagerFolderEntry& second = Root().NewFolder(0, nullptr, "New folder");
    // Both folders keep "New folder" as their source; the target name alone tells them apart, so
    // finding the clicked folder by its source would open the first one.
    second.SetStoredTargetName("Second");
    TManagerFolderEntry& inner = second.NewFolder(0, nullptr, "Inner");
    TManagerFileEntry& song = Root().NewFile(0, nullptr, "/src/song.mp3");
    Show(Root());
    views_->FileDoubleClicked(Row(second));
    EXPECT_EQ(&views_->CurrentFolder(), &second);
    // inner is a row of the list because the double click before it made second the folder shown.
    // Going further down must also leave second expanded in the tree.
    views_->FileDoubleClicked(Row(inner));
    EXPECT_EQ(&views_->CurrentFolder(), &inner);
    EXPECT_TRUE(views_->vst_Folders->isExpanded(views_->FolderModel().IndexOf(second)));

    std::vector<TManagerFileEntry*> played;
    views_->OnPlayFile = [&played](TManagerFileEntry& file) { played.push_back(&file); };
    Show(Root());
    views_->FileDoubleClicked(Row(song)); // a data project plays nothing
    project_->SetProjectMode(PM_AudioCD);
    Show(Root());
    views_->FileDoubleClicked(Row(song));
    // One entry in the list proves both halves: the audio project played the song, and the double
    // click in the data project recorded nothing.
    EXPECT_EQ(played, std::vector<TManagerFileEntry*>{&song});
}

} // namespace project_views_test
} // namespace pelvor::test
