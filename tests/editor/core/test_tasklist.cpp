// The task list rows, the task values and the small rules of the main window.
#include <gtest/gtest.h>

#include "editor/core/TaskList.h"
#include "editor/core/Templates.h"
#include "platform/process.h"
#include "platform/text.h"
#include "storage/PLVIni.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::editor;
using znx::test::Sys;

namespace {

// Joins the temporary folder and the file name with this platform's path delimiter.
std::string Slash(const znx::test::TempDir& dir, const char* name) { return dir.Path() + PathDelim() + name; }

} // namespace

// Section names come back in file order and replace whatever the list held before. Key names match
// in any case (Name and NAME, type and Type), but a type keyword is translated only in upper case,
// so paradox_r stays raw while PARADOX_R is translated. A row's command is SQL when present, else
// SQL0, and a section without type gets an empty kind.
TEST(TaskRows, KindsNamesAndFirstCommandLine) {
    znx::test::TempDir dir;
    const std::string file = Slash(dir, "tasks.ini");
    znx::test::WriteFile(file,
                         znx::test::Crlf(Sys("[A]\nName=Záloha\ntype=KORAL\nSQL0=backup database x\nSQL1=to disk\n"
                                             "[b]\nNAME=Druhá\nType=paradox_r\nSQL=jeden řádek\nSQL0=ignorován\n"
                                             "[C]\ntype=CS_ALL\n"
                                             "[D]\nName=Bez druhu\nSQL1=za mezerou\n"
                                             "[E]\ntype=PARADOX_R\n")));
    TPLVIniFile ini(file);
    // Starts non-empty so the assertion shows that ReadTaskRows replaces the list rather than
    // appending to it.
    TStrings sections{"stale"};
    const std::vector<TTaskRow> rows = ReadTaskRows(ini, sections);
    ASSERT_EQ(sections, (TStrings{"A", "b", "C", "D", "E"}));
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].Name, Sys("Záloha"));
    EXPECT_EQ(rows[0].Kind, Sys("Koral/Korálek"));
    EXPECT_EQ(rows[0].Command, "backup database x");
    EXPECT_EQ(rows[1].Name, Sys("Druhá"));
    EXPECT_EQ(rows[1].Kind, "paradox_r"); // only the exact keyword is translated
    EXPECT_EQ(rows[1].Command, Sys("jeden řádek"));
    EXPECT_EQ(rows[2].Kind, Sys("Hromadně CS"));
    EXPECT_EQ(rows[2].Command, "");
    EXPECT_EQ(rows[3].Kind, "");
    // Section D has SQL1 but no SQL or SQL0, so the numbered lines are read only from SQL0 onward
    // and stop at the first gap.
    EXPECT_EQ(rows[3].Command, ""); // SQL1 behind a gap is not seen
    EXPECT_EQ(rows[4].Kind, Sys("Složka a podsložky"));
    ini.Release();
}

// The name is taken from the caller, and the type keyword is returned in upper case. The
// unnumbered SQL and catalog keys come before their numbered ones, so SQL=first and SQL0=second
// read as two lines and the three catalog keys as three targets.
TEST(TaskValues, ReadForEditingAndSavedBack) {
    znx::test::TempDir dir;
    const std::string file = Slash(dir, "tasks.ini");
    znx::test::WriteFile(file,
                         znx::test::Crlf("[T]\nNAME=old\nType=kastelan\nX=keep\ntimeout=abc\nSQL=first\nSQL0=second\n"
                                         "catalog=c0\ncatalog0=c1\ncatalog1=c2\n"));
    {
        TPLVIniFile ini(file);
        TTaskValues values = ReadTaskValues(ini, "T", "shown");
        EXPECT_EQ(values.Name, "shown"); // the name the list shows, not a new read
        EXPECT_EQ(values.TypeKeyword, "KASTELAN");
        // timeout=abc is not a number, so the 600 default applies.
        EXPECT_EQ(values.Timeout, 600);
        EXPECT_EQ(values.SqlLines, (TStrings{"first", "second"}));
        EXPECT_EQ(values.Targets, (TStrings{"c0", "c1", "c2"}));
        values.SqlLines = {"one"};
        values.Targets = {"d"};
        values.Timeout = 30;
        SaveTaskValues(ini, "T", values);
        ini.Release();
    }
    // The save rewrites NAME and Type under the spellings Name and type in their places and keeps
    // the unknown key X. It drops every old SQL and catalog key and writes the new lists numbered
    // from 0, so the unnumbered SQL= and catalog= lines disappear.
    EXPECT_EQ(znx::test::ReadFile(file),
              znx::test::Crlf("[T]\nName=shown\ntype=KASTELAN\nX=keep\ntimeout=30\nSQL0=one\ncatalog0=d\n"));

    TPLVIniFile ini(file);
    const TTaskValues fresh = NewTaskValues();
    EXPECT_EQ(fresh.Name, "");
    EXPECT_EQ(fresh.TypeKeyword, "KORAL");
    EXPECT_EQ(fresh.Timeout, 600);
    EXPECT_TRUE(fresh.SqlLines.empty());
    EXPECT_TRUE(fresh.Targets.empty());
    // A section that does not exist reads like a new task, with KORAL as its type.
    EXPECT_EQ(ReadTaskValues(ini, "missing", "").TypeKeyword, "KORAL");
    ini.Release();
}

// A task saved into an empty file gets its keys in a fixed order: Name, type, timeout, then SQL0
// upward and catalog0 upward.
TEST(TaskValues, NewTaskFileLinesInOrder) {
    znx::test::TempDir dir;
    const std::string file = Slash(dir, "tasks.ini");
    {
        TPLVIniFile ini(file);
        TTaskValues values = NewTaskValues();
        values.Name = Sys("Záloha");
        // Template 0 has two lines, which become SQL0 and SQL1 in the expected file.
        values.SqlLines = TemplateLines(0);
        values.Targets = {"ucetnictvi"};
        SaveTaskValues(ini, "1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018", values);
        ini.Release();
    }
    EXPECT_EQ(znx::test::ReadFile(file),
              znx::test::Crlf(Sys("[1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018]\nName=Záloha\ntype=KORAL\ntimeout=600\n"
                                  "SQL0=backup database <jmeno_databaze>\nSQL1=to disk = '<cesta>' with init\n"
                                  "catalog0=ucetnictvi\n")));
}

// The row kept after a delete is last when it is still inside the count. It is count - 1 when last
// is negative or past the end, as in (5,2)→1 and (-1,3)→2, and -1 when nothing is left, as in
// (0,0).
TEST(MainWindowRules, RowAfterDelete) {
    struct Case {
        int last, count, row;
    };
    for (const Case& c :
         {Case{4, 4, 3}, Case{2, 4, 2}, Case{0, 1, 0}, Case{0, 0, -1}, Case{5, 2, 1}, Case{-1, 3, 2}, Case{1, 2, 1}}) {
        EXPECT_EQ(RowAfterDelete(c.last, c.count), c.row) << c.last << " of " << c.count;
    }
}

// Braces are stripped, doubled ones included ("{{A}}" gives "A"), and the text is upper-cased. An
// empty input raises the error whose message ErrorOf captures.
TEST(MainWindowRules, TaskIdFromGuidText) {
    EXPECT_EQ(TaskIdFromGuidText("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}"), "3F2504E0-4F89-11D3-9A0C-0305E82C3301");
    EXPECT_EQ(TaskIdFromGuidText("{{A}}"), "A");
    EXPECT_EQ(znx::test::ErrorOf([] { TaskIdFromGuidText(""); }), Sys("Chyba při vytváření GUID"));
}

// The runner is started as vykonar with /A glued directly to the task id. An empty id gives an
// empty status text rather than a bare label.
TEST(MainWindowRules, RunnerCommandLineAndStatus) {
    EXPECT_EQ(RunnerCommandLine("1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018"),
              "vykonar /A1C5E8A70-2B3D-4F61-9E07-A4D2C3B5F018");
    EXPECT_EQ(TaskIdStatusText("ABC"), Sys("ID činnosti: ABC"));
    EXPECT_EQ(TaskIdStatusText(""), "");
}

// Both files sit in the executable's folder. The task file is spelled in upper case on Windows and
// in lower case elsewhere.
TEST(MainWindowRules, FilesBesideTheExecutable) {
    const std::string folder = ExtractFileDir(ExecutablePath());
#ifdef _WIN32
    EXPECT_EQ(EditorTaskFilePath(), folder + "\\VYKONAR.INI");
    EXPECT_EQ(EditorHelpFilePath(), folder + "\\Planora.html");
#else
    EXPECT_EQ(EditorTaskFilePath(), folder + "/vykonar.ini");
    EXPECT_EQ(EditorHelpFilePath(), folder + "/Planora.html");
#endif
}

// There are exactly six templates. Any index outside 0..5 gives an empty caption and no lines.
TEST(Templates, SixEntriesWithTheirLines) {
    ASSERT_EQ(TemplateCount(), 6);
    const std::vector<std::pair<const char*, size_t>> expected = {
        {"Zálohování databáze CS", 2},
        {"Zálohování složky s daty", 1},
        {"Vymazání označovacích záznamů pro eKlient", 1},
        {"Odstranění vymazaných záznamů (komprimace dat) CS", 1},
        {"Zálohování sdílené složky SHARED", 1},
        {"Hromadné zálohování databází Koral, Kastelán, Kuryr", 18},
    };
    for (int i = 0; i < 6; ++i) {
        EXPECT_EQ(TemplateCaption(i), Sys(expected[size_t(i)].first));
        EXPECT_EQ(TemplateLines(i).size(), expected[size_t(i)].second) << i;
    }
    EXPECT_EQ(TemplateLines(0), (TStrings{"backup database <jmeno_databaze>", "to disk = '<cesta>' with init"}));
    EXPECT_EQ(TemplateLines(1), (TStrings{"BACKUP [DATA|PRG|REPORT] <slozka_s_archivem>"}));
    const TStrings bulk = TemplateLines(5);
    EXPECT_EQ(bulk[9], "FETCH NEXT FROM @MyCursor INTO @CATALOG_NAME");
    EXPECT_EQ(bulk[14], bulk[9]);
    EXPECT_EQ(bulk[17], "DEALLOCATE @MyCursor");
    for (int outside : {-1, 6, 100}) {
        EXPECT_TRUE(TemplateLines(outside).empty());
        EXPECT_EQ(TemplateCaption(outside), "");
    }
}
