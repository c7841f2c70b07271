// The per-node rows of the views and the conversion window, and the type names of files.
#include <memory>

#include "app/file_type_info.h"
#include "app/vt_manager_entry.h"
#include "tests/app/project_fixture.h"

namespace pelvor::test {
namespace entry_rows_test {

// Answers with a name one character too long and counts how often it is asked. Each é takes two
// bytes in UTF-8, so the name has 81 characters but 83 bytes, and a cut by bytes would give a
// different result.
class CountingTypeSource : public IFileTypeInfoSource {
public:
    bool Describe(const std::string& fileName, std::string& typeName,
                  std::int32_t& iconIndex) override {
        ++Calls;
        LastName = fileName;
        typeName = std::string(79, 'T') + "éé"; // 81 characters
        iconIndex = 7;
        return true;
    }
    int Calls = 0;
    std::string LastName;
};

TEST_F(ProjectTest, TypeNamesAreAskedOnceAndCutToEightyCharacters) {
    auto source = std::make_shared<CountingTypeSource>();
    RegisterFileTypeInfoSource(source);
    project_->SetProjectMode(PM_Data);
    TManagerFileEntry& file = *Root().AddFile(Source("a.txt"), nullptr);
    EXPECT_EQ(file.FileDescription(), std::string(79, 'T') + "é");
    EXPECT_EQ(file.ShellIconIndex(), 7);
    // The description and the icon come from one call, so the first answer is kept with the entry.
    EXPECT_EQ(source->Calls, 1);
    EXPECT_EQ(source->LastName, "a.txt");
    // The registration is not tied to this test's project, so it is withdrawn here.
    RegisterFileTypeInfoSource(nullptr);
}

struct RowCase {
    TGenericThreadState State;
    // Whether the row still holds its job after the update. It lets go once the job has finished,
    // was cancelled or failed, and also when it is idle.
    bool KeepsJob;
    double Progress;
    const char* Description;
};

TEST_F(ProjectTest, RowsFollowTheirJobUntilItEnds) {
    project_->SetProjectMode(PM_Data);
    TManagerFileEntry& file = *Root().AddFile(Source("a.wav"), nullptr);
    // Differs from the source's name, so the idle row's description must come from the target
    // name.
    file.SetStoredTargetName("b.wav");
    const RowCase cases[] = {
        {GTS_Running, true, 0.0, ""},   {GTS_Paused, true, 0.25, ""},
        {GTS_Finished, false, 1.0, ""}, {GTS_Canceled, false, 1.0, ""},
        {GTS_Error, false, 1.0, ""},    {GTS_Idle, false, 0.0, "b.wav"},
    };
    for (const RowCase& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.State));
        auto job = std::make_shared<TGenericThreadContainer>(std::weak_ptr<TJobQueueCore>(),
                                                             TGenericThreadEventRec(), 0);
        job->SetCurrentThreadState(c.State);
        // Starts with another state, a quarter done and an old text, so each field shows whether
        // the update changed it. Just the paused row keeps its 0.25.
        VT_ManagerEntry row{&file, job, GTS_InQueue, 0.25, "old"};
        row.UpdateThreadState();
        EXPECT_EQ(row.LastThreadState, c.State);
        EXPECT_EQ(row.ThreadContainer != nullptr, c.KeepsJob);
        EXPECT_DOUBLE_EQ(row.ThreadProgress, c.Progress);
        EXPECT_EQ(row.Description, c.Description);
        EXPECT_EQ(row.AsFileEntry(), &file);
        EXPECT_EQ(row.AsDirEntry(), nullptr);
    }
}

} // namespace entry_rows_test
} // namespace pelvor::test
