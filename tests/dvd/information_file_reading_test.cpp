// How every road reads an information file: the named file, else its backup when the file is
// missing, not good or not of its name's kind (a manager naming no title set or more than a
// disc holds, as libdvdread refuses it), with a warning for each backup read and an error for
// each title set neither copy gives.
#include "dvd/ifo/information_file_reading.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

#include "tests/common/recording_log.h"

namespace pelvor {
namespace information_file_reading_test {

using Bytes = std::vector<std::uint8_t>;

// A good information file without tables: a manager naming `title_sets`, or a title set.
Bytes EmptyInformationFile(bool title_set, std::uint16_t title_sets = 1) {
    Bytes image(2048, 0);
    const std::string header = title_set ? "DVDVIDEO-VTS" : "DVDVIDEO-VMG";
    std::copy(header.begin(), header.end(), image.begin());
    image[0x3E] = std::uint8_t(title_sets >> 8);
    image[0x3F] = std::uint8_t(title_sets);
    return image;
}

TEST(InformationFileReading, ABackupStandsInForWhatIsNotOfItsKindAndALostSetIsNamed) {
    const Bytes manager = EmptyInformationFile(false);
    const Bytes title_set = EmptyInformationFile(true);
    const Bytes zeroed(2048, 0);
    const std::string vts_backup_read =
        "DVD: VTS_01_0.IFO is missing or damaged; its backup VTS_01_0.BUP is read";
    const std::string vmg_backup_read =
        "DVD: VIDEO_TS.IFO is missing or damaged; its backup VIDEO_TS.BUP is read";
    const struct {
        const char* what;
        const char* name;
        std::optional<Bytes> file, backup;
        const char* read;
        std::vector<test::LoggedLine> logged;
    } cases[] = {
        {"a whole manager", "VIDEO_TS.IFO", manager, manager, "VIDEO_TS.IFO", {}},
        {"a manager naming 65535 title sets",
         "VIDEO_TS.IFO",
         EmptyInformationFile(false, 65535),
         manager,
         "VIDEO_TS.BUP",
         {{LK_WARNING, vmg_backup_read}}},
        {"a manager naming 100 title sets",
         "VIDEO_TS.IFO",
         EmptyInformationFile(false, 100),
         manager,
         "VIDEO_TS.BUP",
         {{LK_WARNING, vmg_backup_read}}},
        {"a manager naming none",
         "VIDEO_TS.IFO",
         EmptyInformationFile(false, 0),
         manager,
         "VIDEO_TS.BUP",
         {{LK_WARNING, vmg_backup_read}}},
        {"a manager's name on a title set",
         "VIDEO_TS.IFO",
         title_set,
         manager,
         "VIDEO_TS.BUP",
         {{LK_WARNING, vmg_backup_read}}},
        {"no manager at all",
         "VIDEO_TS.IFO",
         std::nullopt,
         zeroed,
         "",
         {{LK_WARNING, "DVD: neither VIDEO_TS.IFO nor VIDEO_TS.BUP is a good information file: "
                       "the disc's menus and title order are lost, and its title sets are found "
                       "by their files"}}},
        {"a whole title set", "VTS_01_0.IFO", title_set, title_set, "VTS_01_0.IFO", {}},
        {"a title set only in its backup",
         "VTS_01_0.IFO",
         std::nullopt,
         title_set,
         "VTS_01_0.BUP",
         {{LK_WARNING, vts_backup_read}}},
        {"a title set's name on a manager",
         "VTS_01_0.IFO",
         manager,
         title_set,
         "VTS_01_0.BUP",
         {{LK_WARNING, vts_backup_read}}},
        {"a backup named as such", "VTS_01_0.BUP", std::nullopt, title_set, "VTS_01_0.BUP", {}},
        {"a title set neither copy gives",
         "VTS_01_0.IFO",
         zeroed,
         manager,
         "",
         {{LK_ERROR, "DVD: title set 1 cannot be read: neither VTS_01_0.IFO nor VTS_01_0.BUP "
                     "is a good information file"}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = c.name;
        const std::string backup = BackupFileName(name);
        auto folder = std::make_shared<TMemoryVideoTsFolder>();
        if (c.file && name != backup) folder->AddFile(name, *c.file);
        if (c.backup) folder->AddFile(backup, *c.backup);
        const test::RecordingLog log;
        TIfo ifo;
        EXPECT_EQ(ReadInformationFile(ifo, folder, name), c.read);
        EXPECT_EQ(log.Lines(), c.logged);
    }
}

} // namespace information_file_reading_test
} // namespace pelvor
