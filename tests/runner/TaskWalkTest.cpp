/*
 * Tests RunTaskWalk, which reads a task file and passes each task's command lines, catalog,
 * timeout and kind to a TActions object, one call per catalog, with a log line for each outcome.
 * The TaskWalk fixture writes the task text as a CRLF file in a temporary directory, walks it
 * against RecordingActions, and reads the log back with timestamps masked. A catalog failure
 * thrown by RecordingActions is logged and the walk goes on, while errors outside the catalog
 * steps leave RunTaskWalk as an Error. TaskWalkRun instead runs the real binary through
 * VykonarFixture and checks its whole log.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "platform/error.h"
#include "runner/RunLog.h"
#include "runner/TaskWalk.h"
#include "tests/runner/VykonarFixture.h"

using namespace znx;
using namespace znx::test;
using Lines = std::vector<std::string>;

namespace {

// Records every RunAction call; fails the catalogs it is told to.
class RecordingActions : public TActions {
public:
    // One captured RunAction call, holding the arguments exactly as the walk passed them.
    struct Call {
        TStrings lines;
        std::string catalog;
        int timeout;
        TaskKind kind;
    };
    void RunAction(const TStrings& CommandLines, const std::string& Catalog, int Timeout, TaskKind Kind) override {
        calls.push_back({CommandLines, Catalog, Timeout, Kind});
        // The call is recorded before the throw, so a failing catalog still counts in calls; the
        // Error text becomes the error part of its log line.
        if (failing.count(Catalog)) throw Error("selhalo " + Catalog);
    }
    std::vector<Call> calls;
    std::set<std::string> failing;
};

class TaskWalk : public ::testing::Test {
protected:
    // Each call rewrites t.ini but never removes t.log, so log lines from several walks in one
    // test pile up. LogStopped is cleared first so a value left by an earlier walk does not carry
    // over.
    void Walk(const std::string& tasks, const std::string& id = "", const std::string& catalog = "") {
        WriteFile(dir_ / "t.ini", Crlf(Sys(tasks)));
        LogStopped = false;
        RunTaskWalk(dir_ / "t.ini", dir_ / "t.log", id, catalog, actions_);
    }
    // A missing log gives an empty list rather than an error.
    Lines Log() const {
        Lines lines;
        if (!Exists(dir_ / "t.log")) return lines;
        std::string log = MaskTimestamps(Utf8(ReadFile(dir_ / "t.log")));
        // Only lines ending in CRLF are taken; any text after the last CRLF is dropped.
        for (size_t start = 0, end; (end = log.find("\r\n", start)) != std::string::npos; start = end + 2)
            lines.push_back(log.substr(start + 5, end - start - 5)); // without "<T>: "
        return lines;
    }
    TempDir dir_;
    RecordingActions actions_;
};

} // namespace

TEST_F(TaskWalk, RunsEveryTaskInFileOrderWithItsOwnCatalogs) {
    // Only db2 fails; the walk must log it and still run db3 and everything after.
    actions_.failing = {"db2"};
    // Five calls are expected. [a] merges into [A] by case, and its CATALOG3 follows CATALOG2,
    // while CATALOG5 lies behind the gap at 4 and is never reached: db1, db2, db3, merged. [B] has
    // no catalogs and runs once against master. TIMEOUT=0x10 reads as 16, and " cs_all " is
    // trimmed and case-folded to tkCsAll.
    Walk("[A]\nNAME=Záloha\nTYPE=koral\nSQL0=backup\nSQL1=go\nCATALOG0=db1\nCATALOG1=db2\nCATALOG2=db3\nTIMEOUT=0x10\n"
         "[B]\nTYPE= cs_all \nSQL=select 1\nSQL0=never\n[a]\nCATALOG3=merged\nCATALOG5=behind a gap\n");
    ASSERT_EQ(actions_.calls.size(), 5u);
    EXPECT_EQ(actions_.calls[0].lines, (TStrings{"backup", "go"}));
    EXPECT_EQ(actions_.calls[0].timeout, 16);
    EXPECT_EQ(actions_.calls[0].kind, tkKoral);
    // The unnumbered SQL key wins over SQL0 in [B].
    EXPECT_EQ(actions_.calls[4].lines, TStrings{"select 1"});
    // [B] has no TIMEOUT, which reads as -1.
    EXPECT_EQ(actions_.calls[4].timeout, -1);
    EXPECT_EQ(actions_.calls[4].kind, tkCsAll);
    EXPECT_EQ(Log(), (Lines{"\"Záloha\" v katalogu \"db1\" proběhlo OK",
                            "CHYBA: Akce \"Záloha\", katalog \"db2\", Text chyby: selhalo db2 ",
                            "\"Záloha\" v katalogu \"db3\" proběhlo OK", "\"Záloha\" v katalogu \"merged\" proběhlo OK",
                            "\"\" (katalog \"master\") proběhlo OK"}));
}

TEST_F(TaskWalk, CatalogChoice) {
    struct Case {
        std::string tasks, override;
        Lines log;
    };
    const Case cases[] = {
        // an SQL kind without catalogs runs once against master; CATALOG1 without CATALOG0 is none
        {"[T]\nNAME=n\nTYPE=KASTELAN\nCATALOG1=x\n", "", {"\"n\" (katalog \"master\") proběhlo OK"}},
        // the override replaces the list, for every task, in the single form
        {"[T]\nNAME=n\nTYPE=KORAL\nCATALOG0=x\n[U]\nNAME=u\nTYPE=PARADOX\n",
         "\"/data\"",
         {"\"n\" (katalog \"\"/data\"\") proběhlo OK", "\"u\" (katalog \"\"/data\"\") proběhlo OK"}},
    };
    for (const Case& c : cases) {
        // Walk appends to the same log, so the previous case's log is removed first.
        std::remove((dir_ / "t.log").c_str());
        // The override is used verbatim as the one catalog, its quotes included, in place of each
        // task's own list.
        Walk(c.tasks, "", c.override);
        EXPECT_EQ(Log(), c.log) << c.tasks;
    }
}

TEST_F(TaskWalk, ErrorsOutsideTheCatalogStepsEndTheWalk) {
    struct Case {
        std::string tasks, id, error;
        size_t actionsRun;
    };
    // actionsRun counts the calls made before the error. In the first case T runs once against
    // master, then F of kind PARADOX_R with no catalog stops the walk before L. An unknown or
    // empty TYPE stops it before any call, and an unknown id is rejected before any task runs.
    const Case cases[] = {
        {"[T]\nTYPE=KORAL\n[F]\nNAME=f\nTYPE=PARADOX_R\n[L]\nTYPE=KORAL\n", "", "Není zadán katalog pro archivaci", 1},
        {"[T]\nNAME=name\nTYPE=KORALL\n[L]\nTYPE=KORAL\n", "", "Neznámý typ úlohy v \"T\"", 0},
        {"[T]\nTYPE=\n", "", "Neznámý typ úlohy v \"T\"", 0},
        {"[T]\nTYPE=KORAL\n", "X", "Neexistující ID úlohy v parametru příkazového řádku (X)", 0},
    };
    for (const Case& c : cases) {
        // Only calls are reset per case; the log is left alone and not checked here.
        actions_.calls.clear();
        try {
            Walk(c.tasks, c.id);
            ADD_FAILURE() << "no error for " << c.tasks;
        } catch (const Error& e) {
            EXPECT_EQ(Utf8(e.Message()), c.error);
        }
        EXPECT_EQ(actions_.calls.size(), c.actionsRun) << c.tasks;
    }
}

TEST_F(TaskWalk, TaskIdInOtherLetterCaseRunsThatTaskOnce) {
    // The id matches [Task-1] regardless of case, [other] is skipped, and the later [TASK-1]
    // merges into the first, giving it the catalog db.
    Walk("[Task-1]\nNAME=one\nTYPE=KORAL\n[other]\nTYPE=KORAL\n[TASK-1]\nCATALOG0=db\n", "task-1");
    ASSERT_EQ(actions_.calls.size(), 1u);
    EXPECT_EQ(actions_.calls[0].catalog, "db"); // the merged duplicate section
    EXPECT_EQ(Log(), Lines{"\"one\" v katalogu \"db\" proběhlo OK"});
}

TEST_F(TaskWalk, ASuccessLineThatCannotBeWrittenFailsTheStepAndTheRun) {
    // A directory at the log path makes every write to the log fail.
    WriteFile(dir_ / "t.ini", Crlf("[T]\nTYPE=KORAL\nCATALOG0=a\nCATALOG1=b\n"));
    std::filesystem::create_directory(dir_ / "t.log");
    LogStopped = false;
    // The first catalog's action runs, its success line cannot be written, and the walk ends with
    // an Error before catalog b is tried.
    EXPECT_THROW(RunTaskWalk(dir_ / "t.ini", dir_ / "t.log", "", "", actions_), Error);
    EXPECT_EQ(actions_.calls.size(), 1u);
}

// The whole log of a run through the real binary: no server profile is set
// up, so every SQL catalog fails with the profile error and the run goes on.
class TaskWalkRun : public VykonarFixture {};

TEST_F(TaskWalkRun, WholeLogOfARunWithoutProfiles) {
    WriteTasks("[A]\nNAME=Záloha\nTYPE=KORAL\nCATALOG0=\"db 1\"\nCATALOG1=db2\n"
               "[B]\nTYPE=CS_ALL\nSQL0=select 1\n"
               "[C]\nNAME=c\nTYPE=paradox\n"
               "[D]\nNAME=never run\nTYPE=KORAL\n");
    // Exit code 0 although every action fails: catalog errors are only logged, and task C of kind
    // paradox without a catalog puts its error as the last log line, so D never runs.
    EXPECT_EQ(Run().exitCode, 0);
    EXPECT_EQ(LogLines(),
              (Lines{"<T>: Konfigurace načtena z \"" + IniPath() + "\"", "<T>: Zpracování spuštěno",
                     "<T>: CHYBA: Akce \"Záloha\", katalog \"\"db 1\"\", Text chyby: Nebylo získáno připojení k datům ",
                     "<T>: CHYBA: Akce \"Záloha\", katalog \"db2\", Text chyby: Nebylo získáno připojení k datům ",
                     "<T>: CHYBA: Akce \"\", katalog \"master\", Text chyby: Nebylo získáno připojení k datům ",
                     "<T>: CHYBA: \"Není zadán katalog pro archivaci\" "}));
}
