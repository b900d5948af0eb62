// The backup action with a recording archiver: the text routines, the
// command's word rules, the archive names, the ten calls and what happens to
// the archive files when a call fails.
#include <gtest/gtest.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/text.h"
#include "runner/Backup.h"
#include "tests/runner/RecordingArchivace.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

using test::TRecordingArchivace;
using test::TRecordingLog;
using test::TRecordingScript;
namespace fs = std::filesystem;

// ---- SplitText ------------------------------------------------------------

struct SplitCase {
    std::string text;
    bool dropEmpty, quotesGroup;
    TStrings parts;
};

class SplitTextTest : public ::testing::TestWithParam<SplitCase> {};

TEST_P(SplitTextTest, SplitsAsTheFlagsSay) {
    const SplitCase& c = GetParam();
    // The list starts with an entry that no expected result holds, so each case also shows that
    // SplitText replaces what the list held rather than appending to it.
    TStrings list{"left over"};
    // The separator set here is a single blank, so tabs, line breaks and quotes can only act
    // through the two flags.
    const int n = SplitText(c.text, " ", list, c.dropEmpty, c.quotesGroup);
    EXPECT_EQ(list, c.parts);
    // The return value is the number of parts stored, counting the empty ones that a false
    // dropEmpty keeps.
    EXPECT_EQ(n, static_cast<int>(c.parts.size()));
}

// Every separator ends a part, and the text after the last one is a part too. So " " with
// dropEmpty false gives two empty parts, while "" gives none under any flags. With quotesGroup
// set, a quoted run stays whole, quote characters included, even when it starts inside a word.
INSTANTIATE_TEST_SUITE_P(AllFlagCombinations, SplitTextTest,
                         ::testing::Values(SplitCase{"", true, true, {}}, SplitCase{"", false, false, {}},
                                           SplitCase{"a b", true, true, {"a", "b"}},
                                           SplitCase{"a b", false, false, {"a", "b"}},
                                           // runs of separators and separators at the ends
                                           SplitCase{" a  b ", true, false, {"a", "b"}},
                                           SplitCase{" a  b ", false, false, {"", "a", "", "b", ""}},
                                           SplitCase{" ", true, true, {}}, SplitCase{" ", false, true, {"", ""}},
                                           // quotes group: the separator inside stays, the quotes stay too
                                           SplitCase{"x \"a b\" y", true, true, {"x", "\"a b\"", "y"}},
                                           SplitCase{"x \"a b\" y", true, false, {"x", "\"a", "b\"", "y"}},
                                           SplitCase{"x \"a b\" y", false, true, {"x", "\"a b\"", "y"}},
                                           SplitCase{"x \"a b\" y", false, false, {"x", "\"a", "b\"", "y"}},
                                           SplitCase{"\"\"", true, true, {"\"\""}},
                                           SplitCase{"a\"b c\"d e", true, true, {"a\"b c\"d", "e"}},
                                           // an unclosed quote groups to the end
                                           SplitCase{"a \"b c", true, true, {"a", "\"b c"}},
                                           // only the given separators separate
                                           SplitCase{"a\tb\r\nc d", true, true, {"a\tb\r\nc", "d"}}));

// Each character of the separator argument separates on its own: "," and ";" both split, and the
// two together are not read as one two-character separator.
TEST(SplitText, SeparatorsAreASet) {
    TStrings list;
    EXPECT_EQ(SplitText("a,b;c", ",;", list, true, false), 3);
    EXPECT_EQ(list, (TStrings{"a", "b", "c"}));
}

// ---- path routines ---------------------------------------------------------

TEST(PathRoutines, AddTrailingDelimiter) {
    // The routine appends a forward slash. Empty text stays empty rather than becoming "/", and a
    // text that already ends in "/" is left as it is. A trailing backslash is an ordinary
    // character here, so "\\" becomes "\\/".
    const std::pair<std::string, std::string> cases[] = {
        {"", ""},
        {"/", "/"},
        {"/data", "/data/"},
        {"/data/", "/data/"},
        {"data", "data/"},
        // a colon is no drive here: it gets the delimiter like any character
        {"x:", "x:/"},
        {"\\", "\\/"}};
    // Streaming the input labels any failing case with the text that produced it.
    for (const auto& [in, out] : cases) EXPECT_EQ(AddTrailingBackslash(in), out) << in;
}

TEST(PathRoutines, StripOneTrailingDelimiter) {
    // At most one slash is removed: "//" becomes "/" and "/data//" becomes "/data/". A lone "/" is
    // never stripped to empty, so the root stays the root.
    const std::pair<std::string, std::string> cases[] = {
        {"", ""}, {"/", "/"}, {"//", "/"}, {"/data/", "/data"}, {"/data//", "/data/"}, {"/data", "/data"}, {"a/", "a"}};
    for (const auto& [in, out] : cases) EXPECT_EQ(StripTrailingBackslash(in), out) << in;
}

// ---- archive names ----------------------------------------------------------

struct NameCase {
    std::string folder;
    // This field selects the naming rule: data and shared names use the folder's last part, while
    // the report and other kinds use fixed stems.
    TBackupKind kind;
    // The extension is appended as given, dot included, so ".FAR" and ".ZIP" differ only in their
    // tail.
    std::string extension;
    std::string name;
};

// Only the year and month of the date appear, and only in the data name (_2025_01) and the other
// kind's name (A_2025). A trailing slash on the folder changes nothing, because the last part is
// taken after the slash is stripped.
TEST(ArchiveFileName, ByKindFolderAndDate) {
    // The day and time are set only to show that they leave no trace in any name.
    const LocalTime january2025{2025, 1, 15, 10, 0, 0};
    const NameCase cases[] = {
        {"/data/Sklad", bkData, ".FAR", "Sklad_2025_01.FAR"},
        {"/data/Sklad/", bkData, ".FAR", "Sklad_2025_01.FAR"},
        {"/data/Sklad", bkReport, ".FAR", "REPORT.FAR"},
        {"/data/Sklad/", bkShared, ".FAR", "SHAREDSklad.FAR"},
        {"/data/Sklad", bkOther, ".FAR", "A_2025.FAR"},
        {"/data/Sklad", bkData, ".ZIP", "Sklad_2025_01.ZIP"},
        // the root folder has an empty last part
        {"/", bkData, ".FAR", "_2025_01.FAR"},
        {"/", bkShared, ".FAR", "SHARED.FAR"},
        // a relative folder, a bare name, and the text after a colon
        {"data/Účetnictví", bkData, ".FAR", "Účetnictví_2025_01.FAR"},
        {"Sklad", bkShared, ".FAR", "SHAREDSklad.FAR"},
        {"/mnt/x:Sklad", bkData, ".FAR", "Sklad_2025_01.FAR"},
    };
    for (const NameCase& c : cases)
        EXPECT_EQ(ArchiveFileName(c.folder, c.extension, c.kind, january2025), c.name) << c.folder;
    // The last second of December 2024 still names December 2024: the month comes from the given
    // date and is not rounded to the next month.
    EXPECT_EQ(ArchiveFileName("/d/S", ".FAR", bkData, LocalTime{2024, 12, 31, 23, 59, 59}), "S_2024_12.FAR");
}

// The word matches in any letter case and may be wrapped in a pair of double quotes. An unmatched
// quote, or a known word with extra characters after it, falls to bkOther instead of failing.
TEST(BackupKindOf, WordTwo) {
    EXPECT_EQ(BackupKindOf("DATA"), bkData);
    EXPECT_EQ(BackupKindOf("data"), bkData);
    EXPECT_EQ(BackupKindOf("\"Report\""), bkReport);
    EXPECT_EQ(BackupKindOf("shared"), bkShared);
    EXPECT_EQ(BackupKindOf("PRG"), bkOther);
    EXPECT_EQ(BackupKindOf("DATA2"), bkOther);
    EXPECT_EQ(BackupKindOf("\"DATA"), bkOther);
}

// ---- the action with a recording component ---------------------------------

class BackupAction : public ::testing::Test {
protected:
    // Each test starts with both folders present and empty under a fresh temporary directory. The
    // destination and the data folder are separate unless a test passes one as the other.
    BackupAction() {
        dest = tmp / "dest";
        data = tmp / "data";
        fs::create_directories(dest);
        fs::create_directories(data);
    }

    // The clock and the archiver factory are passed in as services. A test can therefore fix the
    // date, count how often it is read, make creation throw, and read afterwards what the
    // recording archiver did through the shared log and script.
    TBackupServices Services() {
        TBackupServices s;
        s.Clock = [this] {
            ++clockCalls;
            return date;
        };
        s.CreateArchiver = [this]() -> std::unique_ptr<IArchivace> {
            // The thrown text names the component, and the creation-failure test looks for that
            // name in the message that reaches the caller.
            if (failCreate) throw Error("Class not registered: \"ZNX.Archivace\"");
            return std::make_unique<TRecordingArchivace>(log, script);
        };
        return s;
    }

    void Run(const TStrings& lines, const std::string& catalog, bool withSubfolders = false) {
        // Each run builds fresh services, so changes to failCreate, script or date made before a
        // run take effect for that run.
        RunBackup(lines, catalog, withSubfolders, Services());
    }

    // Names come back sorted, so a comparison with an expected vector does not depend on the order
    // the directory lists them in.
    std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }

    // The ten calls for a folder, with the archive path the component got.
    std::vector<std::string> TenCalls(const std::string& mask, bool recurse) {
        // The archive path is read from the log, because the component is given a temporary name
        // that is not known beforehand. The eleventh entry, "release", is what the log records
        // after the ten calls.
        return {"InitParams()",
                "SetArchiveFile(ref " + log.ArchiveFile + ")",
                "AddMask(str " + mask + ")",
                "AddExcludeMask(str *.LCK)",
                "SetStripPath(bool false)",
                "SetStoreFullPath(bool true)",
                "SetFormat83(bool false)",
                std::string("SetRecurseSubDirs(bool ") + (recurse ? "true" : "false") + ")",
                "AddToArchive()",
                "Close()",
                "release"};
    }

    // Every path the tests use lives under this directory.
    test::TempDir tmp;
    std::string dest, data;
    // January 2025 makes every data archive in these tests end in _2025_01.
    LocalTime date{2025, 1, 15, 10, 30, 0};
    // The tests expect one clock read without sub-folders and two with them.
    int clockCalls = 0;
    // When set, the archiver factory throws instead of returning a component.
    bool failCreate = false;
    TRecordingScript script;
    TRecordingLog log;
};

TEST_F(BackupAction, TenCallsInOrderThenTheArchiveIsInPlace) {
    // The log is reset on each pass, so the second pass checks its own calls and counts rather
    // than a sum of both.
    for (bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        log = {};
        Run({"BACKUP DATA " + dest}, data, recurse);
        EXPECT_EQ(log.Calls, TenCalls(data + "/*.*", recurse));
        EXPECT_EQ(log.Created, 1);
        EXPECT_EQ(log.Released, 1);
        // Taking sub-folders costs one more clock read; the tests expect 2 with recursion and 1
        // without.
        EXPECT_EQ(clockCalls, recurse ? 2 : 1);
        // The component wrote beside the archive, under another name that ends
        // in the archive's own name; the result took the archive's place.
        EXPECT_EQ(fs::path(log.ArchiveFile).parent_path().string(), dest);
        EXPECT_NE(log.ArchiveFile, dest + "/data_2025_01.FAR");
        EXPECT_TRUE(log.ArchiveFile.ends_with("data_2025_01.FAR")) << log.ArchiveFile;
        // After the run the temporary name is gone and only the final archive is left in the
        // destination.
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"data_2025_01.FAR"});
        EXPECT_EQ(test::ReadFile(dest + "/data_2025_01.FAR"), "new archive");
    }
}

TEST_F(BackupAction, WordRules) {
    struct Case {
        TStrings lines;
        // For example, "BACKUP DATA <dest>" run over the folder "data" leaves exactly
        // data_2025_01.FAR in dest.
        std::string archive; // in dest; empty: the syntax error
    };
    // Every case uses the fixture's destination; this short name only keeps the case lines
    // readable.
    const std::string d = dest;
    // In a shared backup the name is SHARED plus the data folder's name "data". PRG is an unknown
    // kind, so it gets the other kind's A_2025 name. A fourth word becomes the extension after a
    // dot, and later words are dropped.
    const Case cases[] = {
        {{"BACKUP DATA " + d}, "data_2025_01.FAR"},
        {{"backup data " + d}, "data_2025_01.FAR"},
        {{"\"BACKUP\" \"DATA\" \"" + d + "\""}, "data_2025_01.FAR"},
        {{"  BACKUP   REPORT  " + d + "  "}, "REPORT.FAR"},
        {{"BACKUP SHARED " + d}, "SHAREDdata.FAR"},
        {{"BACKUP PRG " + d}, "A_2025.FAR"},
        {{"BACKUP DATA " + d + " ZIP"}, "data_2025_01.ZIP"},
        {{"BACKUP DATA " + d + " ZIP fifth words are ignored"}, "data_2025_01.ZIP"},
        // the fourth word is taken as written, quotes and all
        {{"BACKUP DATA " + d + " \"zip\""}, "data_2025_01.\"zip\""},
        // one command line of several, the rest blank
        {{"BACKUP DATA " + d, ""}, "data_2025_01.FAR"},
        {{"BACKUP DATA"}, ""},
        {{"BACKUP"}, ""},
        {{}, ""},
        {{"BACKUPS DATA " + d}, ""},
        {{"ZALOHA DATA " + d}, ""},
        // a tab does not separate: two words only
        {{"BACKUP\tDATA " + d}, ""},
        // the line break belongs to the word: "DATA\r\n<dest>" is one word
        {{"BACKUP DATA", d}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.empty() ? "<none>" : c.lines[0]);
        // Recreating the destination for each case keeps files from one case from being counted in
        // the next.
        fs::remove_all(dest);
        fs::create_directories(dest);
        log = {};
        // In the error cases the syntax is rejected before the component is created or anything is
        // written, which the two checks after the catch confirm.
        if (c.archive.empty()) {
            try {
                Run(c.lines, data);
                ADD_FAILURE() << "no error";
            } catch (const Error& e) {
                EXPECT_EQ(e.Message(), SysText("Chybná syntaxe příkazu pro akci typu PARADOX"));
            }
            EXPECT_EQ(log.Created, 0);
            EXPECT_TRUE(FilesIn(dest).empty());
        } else {
            Run(c.lines, data);
            EXPECT_EQ(FilesIn(dest), std::vector<std::string>{c.archive});
        }
    }
}

TEST_F(BackupAction, QuotedDestinationWithSpacesAndQuotedCatalog) {
    // Both paths hold blanks, and only the quotes keep them together as one word.
    const std::string spaced = tmp / "zálohy a kopie";
    const std::string folder = tmp / "data s mezerou";
    fs::create_directories(spaced);
    Run({"BACKUP SHARED \"" + spaced + "\""}, "\"" + folder + "/\"");
    EXPECT_EQ(log.Calls[2], "AddMask(str " + folder + "/*.*)");
    EXPECT_EQ(FilesIn(spaced), std::vector<std::string>{"SHAREDdata s mezerou.FAR"});

    // Without the quotes the destination is cut at the space, and the rest
    // of the path is the fourth word: a folder that is not there.
    // The archive's temporary cannot be made there, so the component is
    // not even started.
    log = {};
    // The script writes nothing, so the only possible result is the error.
    script.WriteArchive = false;
    // Unquoted, the third word ends at "zálohy". The fourth word "a" becomes the extension ".a",
    // and "kopie" and "ZIP" are dropped. The message names the final archive path in a folder that
    // does not exist.
    EXPECT_EQ(test::ErrorOf([&] { Run({"BACKUP SHARED " + spaced + " ZIP"}, folder); }),
              "Cannot create archive \"" + (tmp / "zálohy/SHAREDdata s mezerou.a") + "\". No such file or directory");
    // No component call was recorded, so the failure came before the component was started.
    EXPECT_TRUE(log.Calls.empty());
}

TEST_F(BackupAction, EmptyDestinationMeansTheCurrentFolder) {
    // The working directory is switched to dest and then restored, because an empty destination
    // gives an archive path with no folder part.
    const fs::path before = fs::current_path();
    fs::current_path(dest);
    Run({"BACKUP REPORT \"\""}, data);
    fs::current_path(before);
    EXPECT_EQ(log.ArchiveFile.find('/'), std::string::npos) << log.ArchiveFile;
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"REPORT.FAR"});
}

// An empty catalog folder ends the action without creating a component. The clock is still read
// once, and an existing archive of the same name keeps its content.
TEST_F(BackupAction, EmptyFolderDoesNothing) {
    test::WriteFile(dest + "/REPORT.FAR", "old");
    Run({"BACKUP REPORT " + dest}, "\"\"");
    EXPECT_EQ(log.Created, 0);
    EXPECT_EQ(clockCalls, 1);
    EXPECT_EQ(test::ReadFile(dest + "/REPORT.FAR"), "old");
}

TEST_F(BackupAction, RootFolderNamesTheArchiveWithoutAName) {
    Run({"BACKUP DATA " + dest}, "/");
    EXPECT_EQ(log.Calls[2], "AddMask(str /*.*)");
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"_2025_01.FAR"});
}

// Both folders end in "Sklad", so both runs name the same archive. The second run's content
// replaces the first, and its trailing slash does not change the name.
TEST_F(BackupAction, TwoFoldersWithTheSameNameWriteOneArchive) {
    fs::create_directories(tmp / "a/Sklad");
    fs::create_directories(tmp / "b/Sklad");
    script.Content = "first";
    Run({"BACKUP DATA " + dest}, tmp / "a/Sklad");
    script.Content = "second";
    Run({"BACKUP DATA " + dest}, tmp / "b/Sklad/");
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"Sklad_2025_01.FAR"});
    EXPECT_EQ(test::ReadFile(dest + "/Sklad_2025_01.FAR"), "second");
}

TEST_F(BackupAction, TheValueLeftInTheArchiveArgumentIsNotUsed) {
    // Whatever the script leaves in the by-reference archive argument, the result lands under the
    // name the action chose.
    script.LeaveValue = true;
    Run({"BACKUP REPORT " + dest}, data);
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"REPORT.FAR"});
}

TEST_F(BackupAction, AFailingCallStopsTheCallsAndKeepsThePreviousArchive) {
    const std::string archive = dest + "/REPORT.FAR";
    // Its bytes with the NUL inside, counted by the compiler.
    static const char kPrevious[] = "PK\x05\x06 previous archive\0\xff";
    // The size of the array minus one keeps the embedded NUL and the byte after it; building the
    // string from the bare pointer would stop at the NUL.
    const std::string previous(kPrevious, sizeof kPrevious - 1);
    // Every one of the ten calls gets a turn to fail, and the old archive is rewritten before each
    // pass.
    for (int failAt = 1; failAt <= 10; ++failAt) {
        SCOPED_TRACE(failAt);
        test::WriteFile(archive, previous);
        log = {};
        script.FailAt = failAt;
        script.FailMessage = "failure " + std::to_string(failAt);
        try {
            Run({"BACKUP REPORT " + dest}, data);
            ADD_FAILURE() << "no error";
        } catch (const Error& e) {
            EXPECT_EQ(e.Message(), script.FailMessage);
        }
        // The failing call is recorded and nothing after it except "release". For example, failAt
        // 3 gives InitParams, SetArchiveFile, AddMask and release: four entries.
        ASSERT_EQ(log.Calls.size(), static_cast<size_t>(failAt) + 1);
        EXPECT_EQ(log.Calls.back(), "release");
        EXPECT_EQ(log.Released, 1);
        // The bytes match exactly, NUL included, so the old archive is neither replaced nor
        // truncated.
        EXPECT_EQ(test::ReadFile(archive), previous);
        EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"REPORT.FAR"}); // no partial file left
    }
}

TEST_F(BackupAction, MessagesNameTheArchiveFileNotItsTemporaryName) {
    // Call nine is AddToArchive.
    script.FailAt = 9;
    // The expected text shows "%f" read as the final archive path, not the temporary name the
    // component was given.
    script.FailMessage = "Cannot write archive \"%f\". Disk full";
    try {
        Run({"BACKUP REPORT " + dest}, data);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        EXPECT_EQ(e.Message(), "Cannot write archive \"" + dest + "/REPORT.FAR\". Disk full");
    }
}

TEST_F(BackupAction, ACreationFailureReachesTheCallerAndTouchesNothing) {
    // The failure comes before any call, so the existing archive must be left exactly as it was.
    test::WriteFile(dest + "/REPORT.FAR", "previous");
    failCreate = true;
    try {
        Run({"BACKUP REPORT " + dest}, data);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // Only the component's name is looked for, so any wording around it is accepted.
        EXPECT_NE(e.Message().find("ZNX.Archivace"), std::string::npos);
    }
    EXPECT_EQ(FilesIn(dest), std::vector<std::string>{"REPORT.FAR"});
    EXPECT_EQ(test::ReadFile(dest + "/REPORT.FAR"), "previous");
}

TEST_F(BackupAction, AComponentThatMadeNoArchiveIsAFailure) {
    test::WriteFile(dest + "/REPORT.FAR", "previous");
    // The component accepts every call but leaves no file, and the action still has to report a
    // failure.
    script.WriteArchive = false;
    try {
        Run({"BACKUP REPORT " + dest}, data);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The message names the archive's final path.
        EXPECT_NE(e.Message().find(dest + "/REPORT.FAR"), std::string::npos) << e.Message();
    }
    EXPECT_EQ(test::ReadFile(dest + "/REPORT.FAR"), "previous");
}

TEST_F(BackupAction, AnArchiveInsideTheFolderIsLeftOutOfTheNewOne) {
    // The destination is the folder itself: the archive being replaced must
    // not go into its successor.
    Run({"BACKUP REPORT " + data}, data);
    // Twelve entries: one more exclude mask than the usual ten calls plus release.
    ASSERT_EQ(log.Calls.size(), 12u);
    EXPECT_EQ(log.Calls[3], "AddExcludeMask(str *.LCK)");
    // The second exclude mask is the full path of the archive being replaced, placed right after
    // the *.LCK mask.
    EXPECT_EQ(log.Calls[4], "AddExcludeMask(str " + data + "/REPORT.FAR)");

    // Below the folder counts only when sub-folders are taken.
    fs::create_directories(data + "/zalohy");
    log = {};
    Run({"BACKUP REPORT " + data + "/zalohy"}, data, false);
    // Without sub-folders the archive in "zalohy" cannot be picked up, so no extra exclude mask is
    // added and the count stays at eleven.
    EXPECT_EQ(log.Calls.size(), 11u);
    log = {};
    Run({"BACKUP REPORT " + data + "/zalohy"}, data, true);
    ASSERT_EQ(log.Calls.size(), 12u);
    // With sub-folders the archive below the data folder is excluded by its full path.
    EXPECT_EQ(log.Calls[4], "AddExcludeMask(str " + data + "/zalohy/REPORT.FAR)");
}

} // namespace
} // namespace znx
