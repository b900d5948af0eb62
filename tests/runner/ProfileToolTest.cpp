// vykonar-profile: setting, showing and importing profiles, checked through
// the hives, the runner's own loading and the tool's output.
#include <sys/stat.h>

#include <filesystem>

#include "platform/registry.h"
#include "tests/runner/ProfileTestSupport.h"
#include "tests/support/ConnStringCases.h"

using namespace znx;
using namespace znx::test;

namespace {

// The secret appears inside kConn so the hive files and the tool's output can be searched for it
// later.
const std::string kSecret = "tajneheslo";
const std::string kConn = "Provider=SQLOLEDB.1;Password=" + kSecret + ";User ID=sa;Data Source=127.0.0.1,1";

// The tool runs as a child process with the fixture's hive variables, so it writes into the same
// temporary hives that LoadServerProfile in this process reads.
class ProfileTool : public HiveFixture {
protected:
    ProcessResult Tool(std::vector<std::string> Args) {
        // The executable becomes argv[0], so callers pass only the command and its arguments.
        Args.insert(Args.begin(), ZNX_PROFILE_TOOL_PATH);
        return RunProcess(Args, HiveEnv());
    }
    // Shell runs a /bin/sh command line with the tool's path in $TOOL, for tests that need a pipe
    // or a redirection.
    ProcessResult Shell(const std::string& Command) {
        auto env = HiveEnv();
        env["TOOL"] = ZNX_PROFILE_TOOL_PATH;
        return RunProcess({"/bin/sh", "-c", Command}, env);
    }
    static bool Has(const std::string& Text, const std::string& Part) { return Text.find(Part) != std::string::npos; }
};

} // namespace

TEST_F(ProfileTool, SetsWhatTheRunnerLoadsAndShowsItMasked) {
    // "KORAL" selects profile 1 just as its number does, and the lowercase "port" lands as PORT,
    // as the loads and registry reads below show.
    for (const auto& args : std::vector<std::vector<std::string>>{
             {"set-connection", "1", kConn},
             {"set-option", "KORAL", "port", "1500"},
             {"set-option", "1", "ADOTIMEOUT", "$2D"},
             {"set-option", "1", "DIRSHAREDROOT", "/srv/share"},
             {"set-alias", "1", "Účetní", "Data Source=a;Pwd=aliasheslo"},
             {"set-ado", "Provider=SQLOLEDB.1;Data Source=editor"},
         }) {
        // Each command must succeed; a failure reports the command's name and its stderr.
        const ProcessResult r = Tool(args);
        EXPECT_EQ(r.exitCode, 0) << args[0] << ": " << r.err;
    }
    // set-connection without --user writes the machine hive and creates its file.
    EXPECT_TRUE(Exists(Machine()));
    EXPECT_EQ(ReadFile(User()).find("KORLSRV"), std::string::npos); // kind 3 went to the user's hive

    TSrvOptions p;
    TProfileSource source;
    // LoadServerProfile fills p and reports through source which hive supplied the profile.
    ASSERT_TRUE(LoadServerProfile(1, p, false, source));
    EXPECT_EQ(source, TProfileSource::psMachine);
    EXPECT_EQ(p.ConnectionText, kConn);
    EXPECT_EQ(p.Port, "1500");
    // "$2D" is read as hexadecimal: 2 × 16 + 13 = 45.
    EXPECT_EQ(p.AdoTimeout, 45);
    // Each alias is kept as "name=connection text".
    EXPECT_EQ(p.Aliases, std::vector<std::string>{"Účetní=Data Source=a;Pwd=aliasheslo"});
    // The set-ado text becomes profile 3's connection text, and it comes from the user's hive.
    ASSERT_TRUE(LoadServerProfile(3, p, false, source));
    EXPECT_EQ(source, TProfileSource::psUser);
    EXPECT_EQ(p.ConnectionText, "Provider=SQLOLEDB.1;Data Source=editor");

    // The stored form: scrambled binary bytes and their count apart.
    TRegistry reg(KEY_READ);
    reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
    ASSERT_TRUE(reg.OpenKey("Software\\ZNX\\KORLSRV", false));
    // CONNECTION is stored as binary data, which is why the plain secret is absent from the hive
    // file.
    EXPECT_EQ(reg.GetDataType("CONNECTION"), TRegDataType::rdBinary);
    EXPECT_EQ(ReadFile(Machine()).find(kSecret), std::string::npos);
    ASSERT_TRUE(reg.OpenKey("Software\\ZNX\\KORLSRV\\OPTIONS", false));
    // CSL holds the connection text's length in bytes as a decimal string.
    EXPECT_EQ(reg.ReadString("CSL"), std::to_string(kConn.size()));
    EXPECT_EQ(reg.ReadString("PORT"), "1500");

    // show replaces password values in the connection and in aliases with eight asterisks, pads
    // the option names into a column, and prints ADOTIMEOUT in decimal.
    const ProcessResult show = Tool({"show"});
    EXPECT_EQ(show.exitCode, 0) << show.err;
    EXPECT_FALSE(Has(show.out, kSecret)) << show.out;
    EXPECT_FALSE(Has(show.out, "aliasheslo")) << show.out;
    EXPECT_TRUE(Has(show.out, "Provider=SQLOLEDB.1;Password=********;User ID=sa;Data Source=127.0.0.1,1")) << show.out;
    EXPECT_TRUE(Has(show.out, "Účetní=Data Source=a;Pwd=********")) << show.out;
    EXPECT_TRUE(Has(show.out, "PORT            1500")) << show.out;
    EXPECT_TRUE(Has(show.out, "ADOTIMEOUT      45")) << show.out;
    EXPECT_TRUE(Has(show.out, "yes, from the machine-wide hive")) << show.out;
    EXPECT_TRUE(Has(show.out, "Profile 2 (KASTELAN), key Software\\ZNX\\KASTLSRV\n"
                              "  available:      no (no connection text in either hive)"))
        << show.out;
    // Showing creates no keys.
    EXPECT_EQ(ReadFile(Machine()).find("KASTLSRV"), std::string::npos);

    // Cleared again: no connection, the options stay in the hive.
    ASSERT_EQ(Tool({"clear-connection", "1"}).exitCode, 0);
    // After clear-connection, profile 1 no longer loads, while reg still points at the OPTIONS key
    // opened above, where CSL now reads "0".
    EXPECT_FALSE(LoadServerProfile(1, p, false, source));
    EXPECT_EQ(reg.ReadString("CSL"), "0");
    EXPECT_EQ(reg.ReadString("PORT"), "1500");
    // unset-option removes the value itself, not just its content.
    ASSERT_EQ(Tool({"unset-option", "1", "PORT"}).exitCode, 0);
    EXPECT_FALSE(reg.ValueExists("PORT"));
    // The alias is named in lowercase here but was set as "Účetní", so the match ignores case,
    // including for the accented first letter.
    ASSERT_EQ(Tool({"unset-alias", "1", "účetní"}).exitCode, 0);
    ASSERT_TRUE(reg.OpenKey("Software\\ZNX\\KORLSRV", false));
    // The CONNECTION value itself is removed, not just emptied.
    EXPECT_FALSE(reg.ValueExists("CONNECTION"));
    ASSERT_TRUE(reg.OpenKey("Software\\ZNX\\KORLSRV\\ALIASADO", false));
    std::vector<std::string> names;
    reg.GetValueNames(names);
    // The ALIASADO key is still there after unset-alias, but it holds no values.
    EXPECT_TRUE(names.empty());
}

TEST_F(ProfileTool, ReadsTheConnectionTextFromStandardInput) {
    // printf adds a trailing newline, yet the loaded text equals kConn, so reading from "-" strips
    // it; --user stores the text in the user's hive.
    const ProcessResult r = Shell("printf '%s\\n' '" + kConn + "' | \"$TOOL\" set-connection 2 - --user");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TSrvOptions p;
    TProfileSource source;
    ASSERT_TRUE(LoadServerProfile(2, p, false, source));
    EXPECT_EQ(source, TProfileSource::psUser);
    EXPECT_EQ(p.ConnectionText, kConn);
    // Empty standard input is a usage error with exit code 2, like an empty argument.
    const ProcessResult empty = Shell("\"$TOOL\" set-connection 2 - </dev/null");
    EXPECT_EQ(empty.exitCode, 2);
    EXPECT_TRUE(Has(empty.err, "the text is empty")) << empty.err;
}

TEST_F(ProfileTool, ImportsARegeditExportAsIs) {
    // The fixture is a UTF-16 regedit export.
    const std::string fixture = std::string(ZNX_FIXTURES_DIR) + "/profiles/korlsrv-utf16.reg";
    const ProcessResult r = Tool({"import", fixture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The tool reports the counts of keys, values and deletions it read, and the hive it wrote.
    EXPECT_TRUE(Has(r.out, "Imported 3 keys, 13 values and 0 deletions into " + Machine())) << r.out;
    TSrvOptions p;
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_EQ(p.ConnectionText, "Provider=SQLOLEDB.1;Password=heslo;User ID=sa;Initial Catalog=účto;Data Source=srv1");
    EXPECT_EQ(p.Port, "2206");
    EXPECT_EQ(p.DataPath, "D:\\Data\\Účetnictví");
    // %SHARE% is stored as it stands, unexpanded.
    EXPECT_EQ(p.DirSharedRoot, "\\\\srv\\%SHARE%");
    EXPECT_EQ(p.AdoTimeout, 45);
    EXPECT_EQ(p.Index, 2);
    EXPECT_EQ(p.Aliases, std::vector<std::string>{"Účetní=Provider=SQLOLEDB.1;Data Source=srv2"});
    const ProcessResult show = Tool({"show", "1"});
    // A connection text that was imported is masked the same way as one that was set.
    EXPECT_TRUE(Has(show.out, "Password=********;User ID=sa;Initial Catalog=účto")) << show.out;

    // Into the user's hive instead of the one the export names.
    std::filesystem::remove(Machine());
    // --into user writes the user's hive even though the export names HKEY_LOCAL_MACHINE; the
    // machine file was removed first, so its absence afterwards shows nothing recreated it.
    ASSERT_EQ(Tool({"import", fixture, "--into", "user"}).exitCode, 0);
    TProfileSource source;
    ASSERT_TRUE(LoadServerProfile(1, p, false, source));
    EXPECT_EQ(source, TProfileSource::psUser);
    EXPECT_FALSE(Exists(Machine()));
}

// An export from 64-bit Windows: the keys under SOFTWARE\WOW6432Node are
// stored where the runner reads them, and the tool says so.
TEST_F(ProfileTool, ImportMapsTheWow6432NodeView) {
    const std::string fixture = std::string(ZNX_FIXTURES_DIR) + "/profiles/korlsrv-wow64.reg";
    const ProcessResult r = Tool({"import", fixture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The tool reports how many keys it moved out of the SOFTWARE\WOW6432Node view.
    EXPECT_TRUE(Has(r.out, "Mapped 3 keys of SOFTWARE\\WOW6432Node")) << r.out;
    EXPECT_TRUE(Has(r.out, "Imported 3 keys, 13 values and 0 deletions into " + Machine())) << r.out;
    // No stored key path keeps the WOW6432Node part.
    EXPECT_FALSE(Has(ReadFile(Machine()), "WOW6432Node"));
    TSrvOptions p;
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_EQ(p.ConnectionText, "Provider=SQLOLEDB.1;Password=heslo;User ID=sa;Initial Catalog=účto;Data Source=srv1");
    EXPECT_EQ(p.Port, "2206");

    // A 64-bit key of the same name elsewhere, and a deletion, map alike;
    // keys that merely contain the word do not.
    const std::string other = FDir / "mixed.reg";
    // The deletion uses "wow6432node" and "KorlSrv" in other cases and still maps and removes
    // profile 1's ALIASADO key; the Jiny key only ends in WOW6432Node, so it is kept as written,
    // and "Mapped 1 keys" counts the deletion alone.
    WriteFile(other, Crlf("Windows Registry Editor Version 5.00\n\n"
                          "[-HKEY_LOCAL_MACHINE\\Software\\wow6432node\\ZNX\\KorlSrv\\ALIASADO]\n\n"
                          "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Jiny\\WOW6432Node]\n\"x\"=\"1\"\n"));
    const ProcessResult m = Tool({"import", other});
    ASSERT_EQ(m.exitCode, 0) << m.err;
    EXPECT_TRUE(Has(m.out, "Mapped 1 keys")) << m.out;
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_TRUE(p.Aliases.empty());
    EXPECT_TRUE(Has(ReadFile(Machine()), "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Jiny\\WOW6432Node]"));
}

// A REGEDIT4 export of a Czech 64-bit Windows: Windows-1250 text, keys
// under WOW6432Node, the connection text scrambled from Windows-1250 bytes.
TEST_F(ProfileTool, ImportsARegedit4ExportInItsCodePage) {
    const std::string fixture = std::string(ZNX_FIXTURES_DIR) + "/profiles/korlsrv-regedit4-cp1250.reg";
    const std::string conn = "Provider=SQLOLEDB.1;Password=heslo;User ID=sa;Initial Catalog=účto;Data Source=srv1";
    // Without --codepage: the file's text is read as Windows-1250; the
    // connection bytes are stored as they are.
    ProcessResult r = Tool({"import", fixture});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    TSrvOptions p;
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_EQ(p.DataPath, "D:\\Data\\Účetnictví");
    EXPECT_EQ(p.DirSharedRoot, "\\\\srv\\Společné\\%SHARE%");
    EXPECT_EQ(p.Aliases, std::vector<std::string>{"Účetní=Provider=SQLOLEDB.1;Data Source=srv2"});
    // Without conversion, the catalog name keeps the two single Windows-1250 bytes in place of
    // "úč".
    EXPECT_EQ(p.ConnectionText, std::string("Provider=SQLOLEDB.1;Password=heslo;User ID=sa;Initial Catalog=\xFA\xE8to;"
                                            "Data Source=srv1"));

    // With it: the connection text converted, scrambled again, CSL updated;
    // the runner reads it whole.
    std::filesystem::remove(Machine());
    // Three spellings of the same code page are accepted, and each import overwrites the values
    // the one before it wrote.
    for (const char* cp : {"1250", "windows-1250", "CP1250"}) {
        r = Tool({"import", fixture, "--codepage", cp});
        ASSERT_EQ(r.exitCode, 0) << cp << r.err;
        // The two accented letters take one byte each in Windows-1250 and two in the system code
        // page, so 83 bytes become 85, and CSL follows the new length.
        EXPECT_TRUE(Has(r.out, "Converted the connection text of SOFTWARE\\ZNX\\KorlSrv from " + std::string(cp) +
                                   " (83 bytes) to the system's code page (85 bytes, CSL 85)"))
            << r.out;
        ASSERT_TRUE(LoadServerProfile(1, p));
        EXPECT_EQ(p.ConnectionText, conn);
        EXPECT_EQ(p.DataPath, "D:\\Data\\Účetnictví");
    }

    // Wrong use and bytes the code page does not define: nothing is written.
    std::filesystem::remove(Machine());
    // An unknown code-page name and a missing one are both usage errors, with exit code 2.
    EXPECT_EQ(Tool({"import", fixture, "--codepage", "klingon"}).exitCode, 2);
    EXPECT_EQ(Tool({"import", fixture, "--codepage"}).exitCode, 2);
    std::string bad = ReadFile(fixture);
    // "1e,1d" is searched for in the fixture's hex text, and its first two characters are replaced
    // by "cf".
    const size_t at = bad.find("1e,1d");
    ASSERT_NE(at, std::string::npos);
    bad.replace(at, 2, "cf"); // 0x4E ^ 0xCF = 0x81, which Windows-1250 leaves undefined
    WriteFile(FDir / "bad.reg", bad);
    // Conversion fails with exit code 1, the message names the file, and no machine hive is
    // created.
    r = Tool({"import", FDir / "bad.reg", "--codepage", "1250"});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.err, FDir / "bad.reg")) << r.err;
    EXPECT_FALSE(Exists(Machine()));
}

TEST_F(ProfileTool, BadInputChangesNothing) {
    // The hive written here is compared after every case below.
    WriteMachine(ProfileKeys(kHKLM, 1, kConn));
    const std::string before = ReadFile(Machine());
    const std::string bad = FDir / "bad.reg";
    WriteFile(bad, kRegHeader + "[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KORLSRV]\n\"CONNECTION\"=-\n\"x\"=dword:1g\n");
    const struct {
        std::vector<std::string> Args;
        int Code;
        std::string Message;
    } cases[] = {
        {{"import", bad}, 1, "Registry file \"" + bad + "\", line 5: dword: needs one to eight hexadecimal digits"},
        {{"import", FDir / "missing.reg"}, 1, "Cannot open file"},
        {{"set-option", "1", "CTIMEOUT", "abc"}, 2, "CTIMEOUT needs an integer, not \"abc\""},
        {{"set-option", "1", "CSL", "5"}, 2, "CSL is set together with the connection text"},
        {{"set-option", "3", "PORT", "5"}, 2, "profile 3 has no options"},
        {{"set-option", "1", "COLOUR", "5"}, 2, "unknown option \"COLOUR\""},
        {{"set-connection", "7", "x"}, 2, "unknown profile kind \"7\""},
        {{"set-connection", "1"}, 2, "wrong number of arguments"},
        {{"set-connection", "1", ""}, 2, "the text is empty"},
        {{"frobnicate"}, 2, "unknown command"},
        {{}, 2, "no command"},
    };
    // File problems exit with 1 and usage errors with 2, and each message on stderr starts with
    // the tool's name.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Message);
        const ProcessResult r = Tool(c.Args);
        EXPECT_EQ(r.exitCode, c.Code);
        EXPECT_TRUE(Has(r.err, "vykonar-profile: " + c.Message)) << r.err;
    }
    // No case changed the hive, including the import whose deletion comes before the bad line.
    EXPECT_EQ(ReadFile(Machine()), before);
}

TEST_F(ProfileTool, ShowReportsWhatStopsARun) {
    // CTIMEOUT is written as a dword, which the runner's loading rejects with "Invalid data type".
    WriteMachine(ProfileKeys(kHKLM, 2, kConn, "\"CTIMEOUT\"=dword:0000012c\n"));
    const ProcessResult r = Tool({"show"});
    // show exits with 1 when a profile fails to load, yet it still lists the remaining profiles.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_TRUE(Has(r.out, "Profile 2 (KASTELAN), key Software\\ZNX\\KASTLSRV\n"
                           "  error:          Invalid data type for 'CTIMEOUT'\n"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "Profile 3 (CS_ALL)")) << r.out; // the others are still shown
}

TEST_F(ProfileTool, ShowTellsWhenTheMachineWideHiveIsNotSeen) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to run as nobody";
    // The folder and the machine hive are made readable by others, and the user's hive goes into a
    // folder owned by the uid and gid that setpriv switches to, so only the machine hive is not
    // writable.
    chmod(FDir.Path().c_str(), 0755);
    WriteMachine(ProfileKeys(kHKLM, 1, kConn));
    chmod(Machine().c_str(), 0644);
    const std::string own = FDir / "nobody";
    std::filesystem::create_directory(own);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    auto env = HiveEnv();
    env["ZNX_USER_REG"] = own + "/user.reg";
    const ProcessResult r = RunProcess(
        {"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups", ZNX_PROFILE_TOOL_PATH, "show", "1"},
        env);
    // show still succeeds and explains why the machine hive is ignored, and profile 1 shows as
    // unavailable.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(Has(r.out, "Machine-wide hive: " + Machine() +
                               " (not writable by this process, which therefore does not see it)"))
        << r.out;
    EXPECT_TRUE(Has(r.out, "available:      no")) << r.out;
    // Writing there is refused with the hive's name.
    const ProcessResult w = RunProcess({"/usr/bin/setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups",
                                        ZNX_PROFILE_TOOL_PATH, "set-option", "1", "PORT", "1"},
                                       env);
    // Writing the machine hive without permission fails with exit code 1, and the message names
    // the hive file.
    EXPECT_EQ(w.exitCode, 1);
    EXPECT_TRUE(Has(w.err, "Registry file \"" + Machine() + "\" cannot be written by this process")) << w.err;
}

// The table of typed connection strings: neither `show` nor the runner's log
// line of a task that uses the string shows a piece of its password.
TEST_F(ProfileTool, NoPasswordOfTheTableReachesShowOrTheLog) {
    // The runner is copied into FDir, and ZNX_WINDOWS_DIR points there, so it reads vykonar.ini
    // and writes vykonar.log in that folder; the single task of type CS_ALL runs "select 1" in
    // master.
    const std::string exe = CopyExecutable(ZNX_VYKONAR_PATH, FDir.Path());
    WriteFile(FDir / "vykonar.ini", Crlf("[T]\nNAME=zaloha\nTYPE=CS_ALL\nSQL0=select 1\nCATALOG0=master\n"));
    auto env = HiveEnv();
    env["LC_ALL"] = "C";
    env["ZNX_WINDOWS_DIR"] = FDir.Path();
    for (const ConnStringCase& c : ConnStringCases()) {
        SCOPED_TRACE(c.Name);
        // set-ado stores each case as profile 3, the CS_ALL profile that the task uses.
        ASSERT_EQ(Tool({"set-ado", c.Text}).exitCode, 0);
        const ProcessResult show = Tool({"show"});
        EXPECT_EQ(show.exitCode, 0) << show.err;
        EXPECT_FALSE(ShowsSecret(show.out + show.err, c)) << show.out;
        // The connection must still be shown, starting with Provider= or Driver=, with only its
        // secret hidden.
        EXPECT_TRUE(Has(show.out, "connection:     Provider=") || Has(show.out, "connection:     Driver=")) << show.out;

        // The log is removed before each run, so the read log holds only this case's lines.
        std::remove((FDir / "vykonar.log").c_str());
        const ProcessResult run = RunProcess({exe}, env, FDir.Path());
        EXPECT_EQ(run.exitCode, 0) << run.err;
        const std::string log = ReadFile(FDir / "vykonar.log");
        // The task's connection must fail so the runner logs an error line; that line is then
        // searched for the password.
        EXPECT_TRUE(Has(log, "CHYBA: Akce \"zaloha\", katalog \"master\", Text chyby: ")) << log;
        EXPECT_FALSE(ShowsSecret(log, c)) << log;
    }
}

// The same for data link files that hold the password, written right and
// with a typo, in UTF-16 with its mark as the system writes them.
TEST_F(ProfileTool, NoPasswordOfADataLinkFileReachesShowOrTheLog) {
    const std::string exe = CopyExecutable(ZNX_VYKONAR_PATH, FDir.Path());
    WriteFile(FDir / "vykonar.ini", Crlf("[T]\nNAME=zaloha\nTYPE=CS_ALL\nSQL0=select 1\nCATALOG0=master\n"));
    auto env = HiveEnv();
    env["LC_ALL"] = "C";
    env["ZNX_WINDOWS_DIR"] = FDir.Path();
    // The "typo" text lacks the '=' after Password, so the secret is a bare part of the string
    // rather than an attribute value.
    const std::vector<ConnStringCase> files = {
        {"quoted", "Provider=SQLOLEDB.1;Password=\"Udl;Qx7\";User ID=sa;Data Source=127.0.0.1,1", {"Udl;Qx7"}, true},
        {"typo", "Provider=SQLOLEDB.1;Password Udl7ypo;User ID=sa;Data Source=127.0.0.1,1", {"Udl7ypo"}, false},
    };
    for (const ConnStringCase& c : files) {
        SCOPED_TRACE(c.Name);
        const std::string udl = FDir / (std::string(c.Name) + ".udl");
        // FF FE is the UTF-16 little-endian mark; a zero byte after each ASCII character makes the
        // rest UTF-16LE.
        std::string bytes = "\xFF\xFE";
        for (char ch : "[oledb]\r\n; Everything after this line is an OLE DB initstring\r\n" + c.Text + "\r\n") {
            bytes += ch;
            bytes += '\0';
        }
        WriteFile(udl, bytes);
        // The profile holds only a FILE NAME reference, and show prints that reference, not the
        // file's content.
        ASSERT_EQ(Tool({"set-ado", "FILE NAME=" + udl}).exitCode, 0);
        const ProcessResult show = Tool({"show"});
        EXPECT_TRUE(Has(show.out, "connection:     FILE NAME=" + udl)) << show.out;
        std::remove((FDir / "vykonar.log").c_str());
        EXPECT_EQ(RunProcess({exe}, env, FDir.Path()).exitCode, 0);
        const std::string log = ReadFile(FDir / "vykonar.log");
        // The run must fail and log its error text, which may quote the file's content; the
        // password must not appear in it.
        EXPECT_TRUE(Has(log, "Text chyby: ")) << log;
        EXPECT_FALSE(ShowsSecret(log, c)) << log;
    }
}
