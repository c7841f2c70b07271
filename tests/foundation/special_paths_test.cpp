/*
 * Checks that BuildSpecialPath joins a root, a folder and a file name, and that InsertBeforeExt
 * puts text ahead of the extension. Two of the roots come from environment variables, so the first
 * test sets them before its table and removes them afterwards.
 */
#include "foundation/special_paths.h"

#include <cstdlib>
#include <gtest/gtest.h>

namespace pelvor {
namespace special_paths_test {

TEST(SpecialPathsTest, JoinsRootFolderAndFile) {
    setenv("PELVOR_EXE_DIR", "/opt/pelvor", 1);
    setenv("XDG_DATA_HOME", "/home/u/.local/share", 1);
    struct Case {
        // A value outside the known ones, such as 9, gives an empty path.
        Tspecial_Path type;
        // Under SP_ABSOLUTE the folder is the root itself, with or without a trailing slash.
        // Backslashes turn into slashes.
        const char* folder;
        const char* file;
        const char* expected;
    } cases[] = {
        {SP_EXELOCATION, "lang", "", "/opt/pelvor/lang/"},
        {SP_EXELOCATION, "lang", "Manager_fr.ini", "/opt/pelvor/lang/Manager_fr.ini"},
        {SP_APPDATA, "log", "main.log", "/home/u/.local/share/log/main.log"},
        {SP_COMMONAPPDATA, "Zel\\sub", "Manager.qvc", "/home/u/.local/share/Zel/sub/Manager.qvc"},
        {SP_ABSOLUTE, "/tmp/x", "f.txt", "/tmp/x/f.txt"},
        {SP_ABSOLUTE, "/tmp/x/", "f.txt", "/tmp/x/f.txt"},
        {SP_WINDOWS, "", "a", "/etc/a"},
        {static_cast<Tspecial_Path>(9), "x", "y", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BuildSpecialPath(c.type, c.folder, c.file), c.expected);
    }
    unsetenv("PELVOR_EXE_DIR");
    unsetenv("XDG_DATA_HOME");
}

TEST(SpecialPathsTest, InsertsBeforeTheLastDot) {
    // Of several dots only the last one counts; without a dot the text goes at the end.
    EXPECT_EQ(InsertBeforeExt("log.main.txt", "_PID12"), "log.main_PID12.txt");
    EXPECT_EQ(InsertBeforeExt("main", "_x"), "main_x");
    // A dot in a folder name is no extension.
    EXPECT_EQ(InsertBeforeExt("/home/u/.local/share/log/crash", "_PID12"),
              "/home/u/.local/share/log/crash_PID12");
    EXPECT_EQ(InsertBeforeExt("/home/u/.local/share/log/crash.log", "_PID12"),
              "/home/u/.local/share/log/crash_PID12.log");
}

} // namespace special_paths_test
} // namespace pelvor
