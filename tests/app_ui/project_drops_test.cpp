// Drag and drop in the project views, the track order of an audio CD, removing entries and
// the add actions, with the user's answers scripted.
#include <sys/stat.h>

#include <QLineEdit>
#include <QMimeData>
#include <QUrl>
#include <gtest/gtest.h>

#include <algorithm>

#include "app/ui/views/folder_tree_model.h"
#include "foundation/pelvor_settings.h"
#include "tests/app_ui/project_views_fixture.h"
#include "tests/common/peer_tools.h"

namespace pelvor::test {
namespace project_drops_test {

QMimeData* UriList(const QList<QUrl>& urls) {
    auto* data = new QMimeData;
    data->setUrls(urls);
    return data;
}

TEST_F(ProjectViewsTest, FilesDroppedFromOtherProgramsGoToTheFolderOfTheRowUnderThem) {
    TManagerFolderEntry& folder = Root().NewFolder(0, nullptr, "Target");
    TManagerFileEntry& row = folder.NewFile(0, nullptr, Source("row.txt"));
    Source("dropped/a.txt");
    Source("dropped/b.txt");
    Show(folder);

    std::unique_ptr<QMimeData> data(
        UriList({QUrl::fromLocalFile(QString::fromStdString((source_ / "dropped").string()))}));
    EXPECT_TRUE(views_->FileProxy().canDropMimeData(data.get(), Qt::CopyAction, -1, -1, Row(row)));
    EXPECT_TRUE(views_->FileProxy().dropMimeData(data.get(), Qt::CopyAction, -1, -1, Row(row)));
    EXPECT_EQ(TargetNames(folder), (std::vector<std::string>{"dropped\\", "row.txt"}));
    EXPECT_EQ(TargetNames(folder.GetFolders(0)), (std::vector<std::string>{"a.txt", "b.txt"}));
    EXPECT_EQ(&views_->CurrentFolder(), &folder);

    // Links to anything but local files are not files of the project.
    data.reset(UriList({QUrl("https://example.org/c.txt")}));
    EXPECT_FALSE(views_->FileProxy().dropMimeData(data.get(), Qt::CopyAction, -1, -1, Row(row)));
    EXPECT_EQ(TargetNames(folder), (std::vector<std::string>{"dropped\\", "row.txt"}));
}

TEST_F(ProjectViewsTest, EntriesDraggedWithinTheViewsAreMoved) {
    TManagerFolderEntry& a = Root().NewFolder(0, nullptr, "A");
    TManagerFolderEntry& b = Root().NewFolder(0, nullptr, "B");
    TManagerFileEntry& x = Root().NewFile(0, nullptr, "/src/x.txt");
    TManagerFileEntry& y = Root().NewFile(0, nullptr, "/src/y.txt");
    Show(Root());

    // A file onto a file of its folder takes its place.
    std::unique_ptr<QMimeData> data(views_->FileProxy().mimeData({Row(y)}));
    EXPECT_TRUE(views_->FileProxy().dropMimeData(data.get(), Qt::MoveAction, -1, -1, Row(x)));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"A\\", "B\\", "y.txt", "x.txt"}));

    // Several rows onto a folder row; the folder is shown afterwards.
    data.reset(views_->FileProxy().mimeData({Row(b), Row(x), Row(y, FLC_Size)}));
    EXPECT_TRUE(views_->FileProxy().dropMimeData(data.get(), Qt::MoveAction, -1, -1, Row(a)));
    EXPECT_EQ(TargetNames(a), (std::vector<std::string>{"B\\", "x.txt", "y.txt"}));
    EXPECT_EQ(&views_->CurrentFolder(), &a);

    // Nothing moves into a read-only folder.
    TManagerFolderEntry& locked = Root().NewFolder(BS_ReadOnly, nullptr, "VIDEO_TS");
    Show(a);
    data.reset(views_->FileProxy().mimeData({Row(b)}));
    EXPECT_FALSE(views_->FolderModel().dropMimeData(data.get(), Qt::MoveAction, -1, -1,
                                                    views_->FolderModel().IndexOf(locked)));
    EXPECT_EQ(locked.FolderCount(false), 0);

    // A folder row dropped on the tree's root.
    data.reset(views_->FileProxy().mimeData({Row(b)}));
    const QModelIndex root = views_->FolderModel().IndexOf(Root());
    EXPECT_TRUE(views_->FolderModel().dropMimeData(data.get(), Qt::MoveAction, -1, -1, root));
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"A\\", "VIDEO_TS\\", "B\\"}));
}

TEST_F(ProjectViewsTest, DraggedEntriesAreTrustedOnlyWhileInTheProject) {
    TManagerFolderEntry& a = Root().NewFolder(0, nullptr, "A");
    TManagerFileEntry& x = Root().NewFile(0, nullptr, "/src/x.txt");
    Show(Root());
    std::unique_ptr<QMimeData> data(views_->FileProxy().mimeData({Row(x)}));
    EXPECT_EQ(DraggedEntries(*data, *project_), std::vector<TManagerBaseEntry*>{&x});

    prompt_->Answers = {mrYes};
    SelectRows({&x});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_TRUE(DraggedEntries(*data, *project_).empty());
    views_->DropOn(*data, &a); // the freed entry is not followed
    EXPECT_EQ(TargetNames(a), std::vector<std::string>{});

    QMimeData forged;
    forged.setData(kProjectEntriesMimeType, QByteArray("\x01\x02\x03", 3));
    EXPECT_TRUE(DraggedEntries(forged, *project_).empty());
}

TEST_F(ProjectViewsTest, AudioTracksMoveUpAndDownWithoutAQuestion) {
    project_->SetProjectMode(PM_AudioCD);
    std::vector<TManagerFileEntry*> tracks;
    for (const char* name : {"/src/1.wav", "/src/2.wav", "/src/3.wav", "/src/4.wav"})
        tracks.push_back(&Root().NewFile(0, nullptr, name));
    const auto order = [this] { return TargetNames(Root()); };
    Show(Root());

    SelectRows({tracks[1]});
    views_->MoveTracks(true);
    EXPECT_EQ(order(), (std::vector<std::string>{"2.wav", "1.wav", "3.wav", "4.wav"}));
    const QModelIndexList selected = views_->vst_Files->selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), Row(*tracks[1]).row());

    // A selected block at the top stays as it is; below it, the block moves whole.
    SelectRows({tracks[1], tracks[0]});
    views_->MoveTracks(true);
    EXPECT_EQ(order(), (std::vector<std::string>{"2.wav", "1.wav", "3.wav", "4.wav"}));
    SelectRows({tracks[0], tracks[2]});
    views_->MoveTracks(false);
    EXPECT_EQ(order(), (std::vector<std::string>{"2.wav", "4.wav", "1.wav", "3.wav"}));
    SelectRows({tracks[3]});
    views_->MoveTracks(false); // 4.wav is second now
    EXPECT_EQ(order(), (std::vector<std::string>{"2.wav", "1.wav", "4.wav", "3.wav"}));
    EXPECT_TRUE(prompt_->Asked.empty());
}

TEST_F(ProjectViewsTest, RemovingAsksAndKeepsFlaggedEntries) {
    TManagerFileEntry& plain = Root().NewFile(0, nullptr, "/src/plain.txt");
    Root().NewFile(Bs_FromISOImage, nullptr, "/src/imported.txt");
    Show(Root());

    prompt_->Answers = {mrNo};
    SelectRows({&plain, &Root().GetFiles(1)});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"plain.txt", "imported.txt"}));

    prompt_->Answers = {mrYes};
    SelectRows({&plain, &Root().GetFiles(1)});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"imported.txt"});
    EXPECT_EQ(prompt_->Asked, (std::vector<std::string>{"Dlg_RemoveEntry", "Dlg_RemoveEntry"}));

    // Only flagged entries selected: nothing to ask.
    SelectRows({&Root().GetFiles(0)});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(prompt_->Asked.size(), 2u);

    // A plug-in entry asks about the plug-in.
    Root().NewFile(Bs_Plugins, nullptr, "/src/AUTORUN.INF");
    Show(Root());
    prompt_->Answers = {mrNo};
    SelectRows({&Root().GetFiles(1)});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(prompt_->Asked.back(), "Dlg_RemovePlugin");
    EXPECT_EQ(Root().FileCount(false), 2);
}

// The files of a disc structure opened from its index are read-only with their folder: a
// backup information file (VIDEO_TS.BUP) is neither removed, renamed nor dragged out, and
// nothing is dropped in; the user's own folder beside it stays the user's.
TEST_F(ProjectViewsTest, AnOpenedDiscStructureKeepsItsFiles) {
    for (const char* name :
         {"Film/VIDEO_TS/VIDEO_TS.IFO", "Film/VIDEO_TS/VIDEO_TS.BUP", "Film/VIDEO_TS/VTS_01_1.VOB"})
        Source(name);
    ASSERT_TRUE(project_->LoadFromFile((source_ / "Film/VIDEO_TS/VIDEO_TS.IFO").string()));
    TManagerFolderEntry& videoTs = Root().GetFolders(0);
    TManagerFileEntry& backup = *videoTs.FindFile("VIDEO_TS.BUP", true, false);
    TManagerFileEntry& mine = Root().NewFile(0, nullptr, Source("mine.txt"));
    Show(videoTs);

    prompt_->Answers = {mrYes};
    SelectRows({&backup});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{});
    EXPECT_EQ(TargetNames(videoTs),
              (std::vector<std::string>{"VIDEO_TS.BUP", "VIDEO_TS.IFO", "VTS_01_1.VOB"}));
    const QModelIndex row = views_->FileProxy().mapToSource(Row(backup));
    EXPECT_FALSE(views_->FileModel().flags(row) & (Qt::ItemIsEditable | Qt::ItemIsDragEnabled));
    views_->FileProxy().setData(Row(backup), "other", Qt::EditRole);
    EXPECT_EQ(backup.TargetName(), "VIDEO_TS.BUP");
    QMimeData dropped;
    dropped.setUrls({QUrl::fromLocalFile(QString::fromStdString(Source("more.vob")))});
    EXPECT_FALSE(views_->FileModel().canDropMimeData(&dropped, Qt::CopyAction, -1, 0, {}));

    Show(Root());
    prompt_->Answers = {mrYes};
    SelectRows({&mine});
    views_->DeleteEntries(*views_->vst_Files);
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_RemoveEntry"});
    EXPECT_EQ(Root().FileCount(false), 0);
    EXPECT_TRUE(views_->FileModel().canDropMimeData(&dropped, Qt::CopyAction, -1, 0, {}));
}

// An image burnt as it is keeps its label: the disc's name cannot be edited, and says why.
TEST_F(ProjectViewsTest, TheNameOfAnImageBurntAsItIsIsItsLabel) {
    Source("src/one.txt");
    const std::string image = (source_ / "label.iso").string();
    ASSERT_EQ(
        RunPeer("genisoimage -quiet -J -V LABEL -o " + Quote(image) + " " + Quote(source_ / "src"))
            .Status,
        0);
    ASSERT_TRUE(project_->LoadFromFile(image));
    TFolderTreeModel& folders = views_->FolderModel();
    const QModelIndex root = folders.IndexOf(Root());
    EXPECT_FALSE(folders.flags(root) & Qt::ItemIsEditable);
    EXPECT_FALSE(folders.setData(root, "Renamed", Qt::EditRole));
    EXPECT_EQ(project_->ProjectName(), "LABEL");
    EXPECT_EQ(root.data(Qt::ToolTipRole).toString(), "An image burnt as it is keeps its own label");
}

TEST_F(ProjectViewsTest, AddActionsTakeWhatTheChoosersGive) {
    const std::string song = Source("import/song.txt");
    Source("folder/inside.txt");
    TManagerFolderEntry& current = Root().NewFolder(0, nullptr, "Current");
    Show(current);

    prompt_->ChosenFiles = {song};
    views_->AddFiles();
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"Current\\", "song.txt"}));
    EXPECT_EQ(prompt_->Choices.back().Title, "Please select the file(s) you want to import");
    EXPECT_EQ(settings_->Man_DefaultFileImportLocation, (source_ / "import").string() + "/");

    // The folder browser starts in the folder part of the last import location.
    views_->SelectFolder(&current);
    prompt_->Chosen = (source_ / "folder").string();
    views_->AddFolder();
    EXPECT_EQ(prompt_->Choices.back().InitialFolder, (source_ / "import").string() + "/");
    EXPECT_EQ(prompt_->Choices.back().Title, "Add a folder to current project");
    EXPECT_EQ(TargetNames(current), std::vector<std::string>{"folder\\"});
    EXPECT_EQ(settings_->Man_DefaultFileImportLocation, (source_ / "folder").string());

    // Cancelled choosers change nothing.
    prompt_->ChosenFiles.clear();
    prompt_->Chosen.clear();
    views_->AddFiles();
    views_->AddFolder();
    EXPECT_EQ(TargetNames(Root()), (std::vector<std::string>{"Current\\", "song.txt"}));
    EXPECT_EQ(settings_->Man_DefaultFileImportLocation, (source_ / "folder").string());
}

// What "Add folder" refused is listed for the user, as for the other ways of adding.
TEST_F(ProjectViewsTest, AddFolderListsWhatItSkipped) {
    Source("odd/keep.txt");
    ASSERT_EQ(mkfifo((source_ / "odd/fifo").c_str(), 0600), 0);
    Show(Root());
    prompt_->Chosen = (source_ / "odd").string();
    views_->AddFolder();
    EXPECT_EQ(prompt_->InvalidFiles,
              std::vector<std::string>{(source_ / "odd/fifo").string() +
                                       " (System file skipped regarding settings)"});
}

// Each new folder gets a name none of its siblings has, and its name opens for editing in
// the list of the folder it was made in; clearing the project asks first.
TEST_F(ProjectViewsTest, NewFolderAndClearProject) {
    TManagerFolderEntry& current = Root().NewFolder(0, nullptr, "Current");
    Show(current);
    views_->AddNewFolder();
    EXPECT_EQ(TargetNames(current), std::vector<std::string>{"New folder\\"});
    EXPECT_EQ(&views_->CurrentFolder(), &current);
    for (const char* expected : {"New folder (2)", "New folder (3)"}) {
        SCOPED_TRACE(expected);
        views_->AddNewFolder();
        ASSERT_NE(current.FindFolder(expected, true, false), nullptr);
        EXPECT_EQ(views_->vst_Files->currentIndex().data().toString(), expected);
        const auto editors = views_->vst_Files->viewport()->findChildren<QLineEdit*>();
        EXPECT_TRUE(std::any_of(editors.begin(), editors.end(), [&](const QLineEdit* editor) {
            return editor->text() == expected;
        }));
    }
    EXPECT_EQ(current.FolderCount(false), 3);
    EXPECT_EQ(&views_->CurrentFolder(), &current);
    // Clearing is asked as removing is: only Yes empties the project.
    for (const int answer : {mrCancel, mrNone}) {
        prompt_->Answers = {answer};
        views_->ClearProject();
        EXPECT_EQ(TargetNames(Root()), std::vector<std::string>{"Current\\"});
    }
    prompt_->Asked.clear();
    prompt_->Answers = {mrYes};
    views_->ClearProject();
    EXPECT_EQ(prompt_->Asked, std::vector<std::string>{"Dlg_ClearProject"});
    EXPECT_TRUE(TargetNames(Root()).empty());
    // An empty project is cleared without a question.
    views_->ClearProject();
    EXPECT_EQ(prompt_->Asked.size(), 1u);
}

} // namespace project_drops_test
} // namespace pelvor::test
