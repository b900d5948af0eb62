// The real vykonar with fixture hives: what its log says about the profiles.
// A task whose profile (or the fallback, profile 3) is not available fails
// with "Nebylo získáno připojení k datům"; any other outcome means a profile
// was there. The connection texts point at a closed local port.
#include <sys/stat.h>

#include <filesystem>
#include <map>

#include "tests/runner/ProfileTestSupport.h"

using namespace znx;
using namespace znx::test;

namespace {

const std::string kTasks = "[T1]\nName=Koral\ntype=KORAL\ncatalog0=db1\n\n"
                           "[T2]\nName=Kastelan\ntype=KASTELAN\ncatalog0=db2\n\n"
                           "[T3]\nName=Vse\ntype=CS_ALL\ncatalog0=db3\n";

// The Data Source names a closed port on the local host. A task with a profile still fails to
// connect, but with a message other than kNoConnection, so Available counts it as having a
// profile.
const std::string kConn = "Provider=SQLOLEDB.1;Password=x;User ID=sa;Initial Catalog=db;Data Source=127.0.0.1,1";
// This is the exact text a task's line carries when neither its own profile nor the fallback is
// available. Available reads its absence as "a profile was there".
const std::string kNoConnection = "Nebylo získáno připojení k datům";

// Each test gets its own run folder holding a copy of the executable and its task file. The
// program's vykonar.ini and vykonar.log therefore live in that folder, where Log reads them.
class ProfilesRun : public HiveFixture {
protected:
    void SetUp() override {
        HiveFixture::SetUp();
        FRunDir = FDir / "run";
        std::filesystem::create_directory(FRunDir);
        // The executable is copied rather than run in place so that the task file and log beside
        // it belong to this test alone.
        FExe = CopyExecutable(ZNX_VYKONAR_PATH, FRunDir);
        WriteFile(FRunDir + "/vykonar.ini", kTasks);
    }
    // This returns an empty string when the run wrote no log, so Available then yields an empty
    // map.
    std::string Log() const { return Exists(FRunDir + "/vykonar.log") ? ReadFile(FRunDir + "/vykonar.log") : ""; }
    // Runs vykonar (optionally through a command in front) and returns its log.
    std::string Run(const std::vector<std::string>& Prefix = {}) {
        // The log is removed first because the program appends to it. Without this, a later Run in
        // a loop would also return the lines of earlier runs.
        std::filesystem::remove(FRunDir + "/vykonar.log");
        std::vector<std::string> argv = Prefix;
        argv.push_back(FExe);
        auto env = HiveEnv();
        // The log's date and time follow the process locale. Fixing it to C keeps the timestamp
        // format the same on every machine.
        env["LC_ALL"] = "C";
        const ProcessResult r = RunProcess(argv, env);
        // Task failures show up in the log, not in the exit code, so 0 is expected in every case
        // here. Standard error is attached to explain an unexpected code.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return Log();
    }
    // For each task name, whether its catalog line shows a connection.
    static std::map<std::string, bool> Available(const std::string& Log) {
        std::map<std::string, bool> out;
        size_t start = 0;
        while (start < Log.size()) {
            size_t end = Log.find('\n', start);
            // The last line may have no trailing newline; this still takes it.
            if (end == std::string::npos) end = Log.size();
            const std::string line = Log.substr(start, end - start);
            for (const char* name : {"Koral", "Kastelan", "Vse"})
                if (line.find("\"" + std::string(name) + "\"") != std::string::npos)
                    out[name] = line.find(kNoConnection) == std::string::npos;
            // After the last line this steps past Log.size(), which ends the loop.
            start = end + 1;
        }
        return out;
    }

    std::string FRunDir, FExe;
};

using Avail = std::map<std::string, bool>;

} // namespace

TEST_F(ProfilesRun, ValueOfTheWrongTypeStopsTheRunWithItsErrorLine) {
    // CTIMEOUT is stored as a dword instead of text. The run reads profiles before any task, so
    // the wrong type ends the whole run with one CHYBA line and no task lines.
    WriteMachine(ProfileKeys(kHKLM, 1, kConn, "\"CTIMEOUT\"=dword:0000012c\n"));
    EXPECT_EQ(MaskTimestamps(Run()), Crlf("<T>: Konfigurace načtena z \"" + FRunDir +
                                          "/vykonar.ini\"\n"
                                          "<T>: Zpracování spuštěno\n"
                                          "<T>: CHYBA: \"Invalid data type for 'CTIMEOUT'\" \n"));
}

// Profile 1 serves only Koral, profile 2 only Kastelan, and profile 3 all three. A machine-wide
// key with CSL 0 counts as having no connection, so the user's profile is used. A nonzero CSL
// without CONNECTION gives nothing.
TEST_F(ProfilesRun, AvailableProfilesDecideWhichTasksGetAConnection) {
    const struct {
        const char* What;
        std::string Machine, User;
        Avail Expected;
    } cases[] = {
        {"no profile anywhere", "", "", {{"Koral", false}, {"Kastelan", false}, {"Vse", false}}},
        {"profile 1 machine-wide",
         ProfileKeys(kHKLM, 1, kConn),
         "",
         {{"Koral", true}, {"Kastelan", false}, {"Vse", false}}},
        {"profile 3 in the user's hive serves every kind",
         "",
         AdoKeys(kHKCU, "\"ADOString\"=\"" + kConn + "\"\n"),
         {{"Koral", true}, {"Kastelan", true}, {"Vse", true}}},
        {"profile 2 in the user's hive",
         "",
         ProfileKeys(kHKCU, 2, kConn),
         {{"Koral", false}, {"Kastelan", true}, {"Vse", false}}},
        {"user's profile after a machine-wide one with CSL 0",
         ProfileKeys(kHKLM, 1, "", "\"CSL\"=\"0\"\n"),
         ProfileKeys(kHKCU, 1, kConn),
         {{"Koral", true}, {"Kastelan", false}, {"Vse", false}}},
        {"CSL above 0 without CONNECTION",
         ProfileKeys(kHKLM, 2, "", "\"CSL\"=\"20\"\n"),
         "",
         {{"Koral", false}, {"Kastelan", false}, {"Vse", false}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // Runs leave empty profile keys behind, so both hives are removed so that each case sees
        // only its own keys.
        std::filesystem::remove(Machine());
        std::filesystem::remove(User());
        if (!c.Machine.empty()) WriteMachine(c.Machine);
        if (!c.User.empty()) WriteUser(c.User);
        const std::string log = Run();
        EXPECT_EQ(Available(log), c.Expected) << log;
        EXPECT_EQ(log.find("CHYBA: \""), std::string::npos) << log; // no run-level error
    }
    // The run left the profile keys behind, empty, in both hives.
    for (const std::string& hive : {Machine(), User()})
        EXPECT_NE(ReadFile(hive).find("\\Software\\ZNX\\KASTLSRV]"), std::string::npos) << hive;
}

TEST_F(ProfilesRun, CorruptHiveIsReportedAndLeftAlone) {
    // The value's hex byte "0x" is invalid, so the parser rejects the machine-wide hive.
    const std::string bad = kRegHeader + "[HKEY_LOCAL_MACHINE\\Software\\ZNX]\n\"a\"=hex:0x\n";
    WriteFile(Machine(), bad);
    EXPECT_EQ(MaskTimestamps(Run()), Crlf("<T>: Konfigurace načtena z \"" + FRunDir +
                                          "/vykonar.ini\"\n"
                                          "<T>: Zpracování spuštěno\n"
                                          "<T>: CHYBA: \"Registry file \"" +
                                          Machine() + "\", line 4: \"0x\" is not a hexadecimal byte\" \n"));
    // The failed load leaves the corrupt hive exactly as it was written.
    EXPECT_EQ(ReadFile(Machine()), bad);
    // The machine-wide hive is read before the user's, so the parse error stops the run before the
    // user's hive is even created.
    EXPECT_FALSE(Exists(User())); // the run ended before the user's hive
}

TEST_F(ProfilesRun, MachineWideHiveTheRunnerMayNotWriteIsNotSeen) {
    // Switching to another account with setpriv needs root, so the test is skipped otherwise.
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    // The folder becomes traversable and the hive readable but not writable for the other account.
    // This shows that a readable machine-wide hive is still ignored when the runner cannot write
    // it.
    chmod(FDir.Path().c_str(), 0755);
    WriteMachine(ProfileKeys(kHKLM, 1, kConn));
    chmod(Machine().c_str(), 0644);
    const std::string own = FDir / "nobody";
    std::filesystem::create_directory(own);
    SetUserHive(own + "/user.reg");
    WriteUser(ProfileKeys(kHKCU, 2, kConn));
    // The other account has to own its folder, its hive, the run folder and the task file to write
    // the user hive and the log there.
    for (const std::string& p : {own, User(), FRunDir, FRunDir + "/vykonar.ini"})
        ASSERT_EQ(chown(p.c_str(), 65534, 65534), 0) << p;
    const std::string machineBefore = ReadFile(Machine());

    const std::string log = Run({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"});
    // Koral gets no connection even though profile 1 exists machine-wide; Kastelan gets profile 2
    // from the user's hive.
    EXPECT_EQ(Available(log), (Avail{{"Koral", false}, {"Kastelan", true}, {"Vse", false}})) << log;
    EXPECT_EQ(ReadFile(Machine()), machineBefore);

    // The same hives for a runner that may write the machine-wide one.
    EXPECT_EQ(Available(Run()), (Avail{{"Koral", true}, {"Kastelan", true}, {"Vse", false}}));
}
