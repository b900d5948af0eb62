/*
 * Tests the platform file services: whole-file replacement that keeps the old mode or attributes
 * and leaves no temporary file, appending to logs, read errors that carry the system's reason, the
 * Windows directory lookup, the path helpers and the log's date form. Each test works in its own
 * TempDir. EntriesIn counts that folder's entries, so a leftover temporary file shows up as a
 * second entry. The _WIN32 switch picks which tests are built on each platform.
 */
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef DeleteFile
#else
#include <sys/stat.h>
#endif

#include <clocale>
#include <cstdlib>
#include <filesystem>

#include "platform/datetime.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using znx::test::TempDir;

namespace {
// Counts the direct entries of dir without recursing. The replace tests expect exactly 1, the
// target itself.
int EntriesIn(const std::string& dir) {
    int entries = 0;
    for ([[maybe_unused]] auto& e : std::filesystem::directory_iterator(dir)) ++entries;
    return entries;
}
} // namespace

#ifndef _WIN32
TEST(Files, ReplaceWholeFileKeepsPermissionsAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir / "a.ini";
    test::WriteFile(path, "old");
    // 0640 is not a usual default mode, so the check below passes only if ReplaceWholeFile carries
    // the old mode over to the new file.
    chmod(path.c_str(), 0640);
    ReplaceWholeFile(path, "new content");
    EXPECT_EQ(test::ReadFile(path), "new content");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // Masking with 0777 drops the file-type bits and keeps the nine permission bits.
    EXPECT_EQ(st.st_mode & 0777, 0640u);
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}
#else
TEST(Files, ReplaceWholeFileKeepsAttributesAndLeavesNoTemporary) {
    TempDir dir;
    std::string path = dir / "a.ini";
    test::WriteFile(path, "old");
    // Hidden plus archive. Only the hidden bit is checked afterwards, as the sign that the
    // attributes were carried over.
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_ARCHIVE));
    ReplaceWholeFile(path, "new content");
    EXPECT_EQ(test::ReadFile(path), "new content");
    EXPECT_TRUE(GetFileAttributesA(path.c_str()) & FILE_ATTRIBUTE_HIDDEN);
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}

TEST(Files, ReadOnlyAttributeMakesAFileUnwritableAndItsReplaceFail) {
    TempDir dir;
    std::string path = dir / "ro.ini";
    test::WriteFile(path, "old");
    EXPECT_TRUE(FileWritable(path));
    EXPECT_TRUE(FileWritable(dir / "missing.ini")); // may be created in its folder
    // No folder named "no folder" exists under dir, so a file there could not be created either.
    EXPECT_FALSE(FileWritable(dir / "no folder\\missing.ini"));
    ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
    EXPECT_FALSE(FileWritable(path));
    // The replace must raise. The next two checks show that it also left the old content and no
    // temporary file beside it.
    EXPECT_THROW(ReplaceWholeFile(path, "new"), Error);
    EXPECT_EQ(test::ReadFile(path), "old");
    EXPECT_EQ(EntriesIn(dir.Path()), 1);
}
#endif

TEST(Files, FailedReplaceLeavesTheOldFileAndNamesThePath) {
    TempDir dir;
    std::string blocker = dir / "file";
    test::WriteFile(blocker, "x");
    try {
        ReplaceWholeFile(blocker + "/a.ini", "new"); // a file where a folder should be
        FAIL() << "no error";
    } catch (const Error& e) {
        // rfind with position 0 tests for a prefix: the message must begin with the quoted path, a
        // full stop and a space, whatever system reason follows.
        EXPECT_EQ(std::string(e.what()).rfind("Cannot create file \"" + blocker + "/a.ini\". ", 0), 0u) << e.what();
    }
    EXPECT_EQ(test::ReadFile(blocker), "x");
}

TEST(Files, AppendCreatesThenAppends) {
    TempDir dir;
    std::string path = dir / "x.log";
    // The file does not exist yet, so this first call creates it.
    EXPECT_TRUE(AppendToFile(path, "a\r\n"));
    EXPECT_TRUE(AppendToFile(path, "b\r\n"));
    EXPECT_EQ(test::ReadFile(path), "a\r\nb\r\n");
    EXPECT_THROW(AppendToFile(dir.Path(), "x"), Error); // a folder cannot be opened as a log
#ifndef _WIN32
    EXPECT_FALSE(AppendToFile("/dev/full", "x")); // opens, but the write fails (no such device on Windows)
#endif
}

TEST(Files, ReadWholeFileOfMissingFileRaisesCannotOpen) {
    // The system's own text for the error (in the system's language on
    // Windows), without a trailing full stop.
    const std::string reason =
        test::kWindows ? SysErrorMessage(3 /* ERROR_PATH_NOT_FOUND */) : "No such file or directory";
    // The expected message below is built as the prefix plus this exact reason, so an empty reason
    // or one ending in a full stop would not match the form the code produces.
    EXPECT_FALSE(reason.empty());
    EXPECT_NE(reason.back(), '.');
    // The inner catch checks the exact text and then rethrows, so EXPECT_THROW still sees the
    // error and checks that its type is Error.
    EXPECT_THROW(
        {
            try {
                ReadWholeFile("/nonexistent/x");
            } catch (const Error& e) {
                EXPECT_EQ(std::string(e.what()), "Cannot open file \"/nonexistent/x\". " + reason);
                throw;
            }
        },
        Error);
}

#ifdef _WIN32
TEST(Files, WindowsDirectoryIsTheSystemsOwn) {
    const std::string dir = WindowsDirectory();
    const char* windir = std::getenv("windir");
    ASSERT_NE(windir, nullptr);
    // _stricmp compares without letter case, since windir may be spelled in a different case from
    // the value returned.
    EXPECT_EQ(_stricmp(dir.c_str(), windir), 0) << dir << " / " << windir;
    EXPECT_TRUE(std::filesystem::is_directory(dir));
}

TEST(Files, PathsFollowTheWindowsRules) {
    EXPECT_TRUE(FileNamesIgnoreCase());
    // Both ".." and "." are resolved, and forward slashes come out as backslashes.
    EXPECT_EQ(ExpandFileName("C:\\a\\b\\..\\c\\.\\d.ini"), "C:\\a\\c\\d.ini");
    EXPECT_EQ(ExpandFileName("C:/a/b/../d.ini"), "C:\\a\\d.ini");
    struct Case {
        const char* path;
        bool bare;
    };
    // Only "x.ini" and "sub/x.ini" count as bare. A backslash, a drive prefix or a leading ".\\"
    // each make the name not bare.
    for (auto c : {Case{"x.ini", true}, Case{"sub/x.ini", true}, Case{"sub\\x.ini", false}, Case{"C:x.ini", false},
                   Case{".\\x.ini", false}})
        EXPECT_EQ(IsBareFileName(c.path), c.bare) << c.path;
    EXPECT_EQ(ExtractFileDir("C:\\znx\\vykonar.exe"), "C:\\znx");
    // The drive's root keeps its trailing backslash, unlike a folder below it.
    EXPECT_EQ(ExtractFileDir("C:\\vykonar.exe"), "C:\\");
    EXPECT_EQ(ExtractFileDir("vykonar.exe"), "");
    // The dot in "z.nx" belongs to a folder, so the name has no extension and ".log" is appended.
    EXPECT_EQ(ChangeFileExt("C:\\z.nx\\vykonar", ".log"), "C:\\z.nx\\vykonar.log");
    EXPECT_EQ(ChangeFileExt("C:\\znx\\vykonar.exe", ".ini"), "C:\\znx\\vykonar.ini");
}
#else
TEST(Files, WindowsDirectoryStandIn) {
    test::ScopedEnv env;
    env.Set("ZNX_WINDOWS_DIR", "/srv/win");
    EXPECT_EQ(WindowsDirectory(), "/srv/win");
    // An empty value is not taken as unset: it raises.
    env.Set("ZNX_WINDOWS_DIR", "");
    EXPECT_THROW(WindowsDirectory(), Error);
    env.Unset("ZNX_WINDOWS_DIR");
    // With the variable unset the result falls back to /etc/znx.
    EXPECT_EQ(WindowsDirectory(), "/etc/znx");
}
#endif

TEST(Files, ExpandFileNameResolvesDotsLexically) {
    if (!test::kWindows) {
        // The dots are resolved without touching the disk: /a/b need not exist.
        EXPECT_EQ(ExpandFileName("/a/b/../c/./d.ini"), "/a/c/d.ini");
    }
    // A relative name is resolved against the current folder.
    EXPECT_EQ(ExpandFileName("x.ini"), (std::filesystem::current_path() / "x.ini").string());
}

TEST(Process, ChangeFileExtReplacesOnlyTheFileNamesExtension) {
    struct Case {
        const char* in;
        const char* out;
    };
    // In "/a/b.c.d" only the last extension is replaced, giving "/a/b.c.log".
    for (auto c :
         {Case{"/opt/znx/vykonar", "/opt/znx/vykonar.log"}, Case{"/opt/znx/vykonar.bin", "/opt/znx/vykonar.log"},
          Case{"/opt/z.nx/vykonar", "/opt/z.nx/vykonar.log"}, Case{"/a/b.c.d", "/a/b.c.log"}})
        EXPECT_EQ(ChangeFileExt(c.in, ".log"), c.out) << c.in;
}

#ifdef _WIN32
TEST(DateTime, LogFormIsTheRegionalShortDateAndLongTime) {
    // GetACP returning 1250 shows the Czech system the expected forms rely on.
    ASSERT_EQ(GetACP(), 1250u) << "the Windows tests run on a Czech system (LC_ALL=cs_CZ.UTF-8 under Wine)";
    // In the Czech regional form the hour has no leading zero, while minutes and seconds keep
    // theirs.
    EXPECT_EQ(FormatLogDateTime({2025, 1, 7, 9, 5, 3}), "7. 1. 2025 9:05:03");
    EXPECT_EQ(FormatLogDateTime({2025, 1, 7, 0, 0, 0}), "7. 1. 2025"); // midnight: the date alone
    EXPECT_EQ(FormatLogDateTime({2025, 12, 31, 23, 59, 59}), "31. 12. 2025 23:59:59");
}
#else
TEST(DateTime, LogFormUnderThePosixLocale) {
    // Forces the C locale for the time category, so the ISO form is expected whatever locale the
    // run inherited.
    std::setlocale(LC_TIME, "C");
    EXPECT_EQ(FormatLogDateTime({2025, 1, 7, 9, 5, 3}), "2025-01-07 09:05:03");
    EXPECT_EQ(FormatLogDateTime({2025, 1, 7, 0, 0, 0}), "2025-01-07"); // midnight: the date alone
    EXPECT_EQ(FormatLogDateTime({2025, 1, 7, 0, 0, 1}), "2025-01-07 00:00:01");
}
#endif
