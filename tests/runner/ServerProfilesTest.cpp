// Server profiles read in process: the scramble, the defaults, the order of
// the hives and the rules for reading each value.
#include <sys/stat.h>

#include <filesystem>

#include "platform/error.h"
#include "platform/regfile.h"
#include "platform/registry.h"
#include "tests/runner/ProfileTestSupport.h"

using namespace znx;
using namespace znx::test;

namespace {

// The machine-wide and user connection texts differ, so each expectation shows which hive a
// profile came from.
const std::string kConn = "Provider=SQLOLEDB.1;Password=x;User ID=sa;Data Source=srv";
const std::string kUserConn = "Provider=SQLOLEDB.1;Data Source=usersrv";

} // namespace

TEST(ScrambleText, IsItsOwnInverseAndKeepsZeroBytes) {
    const std::string key = "Nothing to see here today";
    // The sample string equals the scramble key itself: scrambling XORs each byte with the key's
    // byte, so equal bytes become 0.
    EXPECT_EQ(ScrambleText(key), std::string(25, '\0')); // each character equal to the key's gives 0
    EXPECT_EQ(ScrambleText(std::string(25, '\0')), key);
    // The samples include an empty string, a NUL kept by giving the length 11, 51 characters that
    // cross the key's 25-character period, and multi-byte UTF-8 text.
    const std::string samples[] = {
        "", "a", kConn, std::string("zero\0inside", 11), key + key + "N", "Žluťoučký kůň úpěl ďábelské ódy"};
    for (const std::string& s : samples) {
        const std::string once = ScrambleText(s);
        EXPECT_EQ(once.size(), s.size());
        EXPECT_EQ(ScrambleText(once), s);
    }
    // The key repeats every 25 characters.
    EXPECT_EQ(ScrambleText(std::string(26, 'N'))[25], '\0');
    EXPECT_EQ(ScrambleText("A")[0], static_cast<char>('A' ^ 'N'));
}

TEST(ServerProfiles, KeyPathsAndDefaults) {
    EXPECT_EQ(ProfileKeyPath(1), "Software\\ZNX\\KORLSRV");
    EXPECT_EQ(ProfileKeyPath(2), "Software\\ZNX\\KASTLSRV");
    EXPECT_EQ(ProfileKeyPath(3), "Software\\ZNX");
    // Only kinds 1 to 3 have a key; any other kind, including 0 and negatives, yields an empty
    // path.
    for (int k : {0, 4, 5, -1}) EXPECT_EQ(ProfileKeyPath(k), "");

    const TSrvOptions fresh;
    EXPECT_EQ(fresh.CTimeout, 0);
    EXPECT_EQ(fresh.Index, 0);
    EXPECT_TRUE(fresh.Port.empty() && fresh.DataPath.empty() && fresh.Aliases.empty());

    const struct {
        int Kind;
        const char* Port;
    } ports[] = {{1, "2106"}, {2, "2107"}, {3, ""}, {0, ""}};
    for (const auto& c : ports) {
        TSrvOptions p;
        p.Aliases = {"a=b"};
        p.ConnectionText = "x";
        p.DirSharedRoot = "kept";
        // Aliases and ConnectionText are preset to show that the defaults clear them, while
        // DirSharedRoot survives. The port depends on the kind: 2106 for kind 1, 2107 for kind 2,
        // and empty otherwise.
        SetProfileDefaults(p, c.Kind);
        EXPECT_EQ(p.Port, c.Port);
        EXPECT_EQ(p.CTimeout, 300);
        EXPECT_EQ(p.AdoTimeout, 30);
        EXPECT_TRUE(p.Aliases.empty());
        EXPECT_EQ(p.ConnectionText, "");
        EXPECT_EQ(p.Index, 1);
        EXPECT_EQ(p.DataPath, "C:\\MSSQL7\\DATA");
        EXPECT_EQ(p.DirSharedRoot, "kept");
    }
}

using LoadProfile = HiveFixture;

TEST_F(LoadProfile, MachineWideProfileWinsAndTheUserHiveIsNotRead) {
    WriteMachine(ProfileKeys(kHKLM, 1, kConn, "\"PORT\"=\"1433\"\n\"CTIMEOUT\"=\"60\"\n\"DATAPATH\"=\"/data\"\n"));
    // Reading this would fail: it proves the user's hive is left alone.
    WriteUser(ProfileKeys(kHKCU, 1, kUserConn, "\"CTIMEOUT\"=dword:00000001\n"));
    TSrvOptions p;
    TProfileSource source;
    // Passing true asks for missing keys to be created; source reports which hive supplied the
    // profile.
    ASSERT_TRUE(LoadServerProfile(1, p, true, source));
    EXPECT_EQ(source, TProfileSource::psMachine);
    EXPECT_EQ(p.ConnectionText, kConn);
    EXPECT_EQ(p.Port, "1433");
    EXPECT_EQ(p.CTimeout, 60);
    EXPECT_EQ(p.DataPath, "/data");
    // ADOTIMEOUT is absent from the options, so the default of 30 stands.
    EXPECT_EQ(p.AdoTimeout, 30);
}

TEST_F(LoadProfile, UserProfileAfterAnEmptyMachineWideOneKeepsOnlyDirSharedRoot) {
    const std::string machineOptions = "\"PORT\"=\"1\"\n\"CTIMEOUT\"=\"5\"\n\"DATAPATH\"=\"M\"\n"
                                       "\"DIRSHAREDROOT\"=\"\\\\\\\\machine\\\\share\"\n\"ADOTIMEOUT\"=\"7\"\n"
                                       "\"CSL\"=\"0\"\n";
    WriteMachine(ProfileKeys(kHKLM, 2, kConn, machineOptions, false) +
                 "[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KASTLSRV\\ALIASADO]\n\"m\"=\"1\"\n");
    WriteUser(ProfileKeys(kHKCU, 2, kUserConn, "\"PORT\"=\"9\"\n"));
    TSrvOptions p;
    TProfileSource source;
    ASSERT_TRUE(LoadServerProfile(2, p, true, source));
    // The user's profile is loaded over fresh defaults. The machine-wide PORT, CTIMEOUT, DATAPATH,
    // ADOTIMEOUT and alias "m" are all discarded, and only the user's PORT 9 is applied.
    EXPECT_EQ(source, TProfileSource::psUser);
    EXPECT_EQ(p.ConnectionText, kUserConn);
    EXPECT_EQ(p.Port, "9");
    EXPECT_EQ(p.CTimeout, 300);
    EXPECT_EQ(p.AdoTimeout, 30);
    EXPECT_EQ(p.DataPath, "C:\\MSSQL7\\DATA");
    EXPECT_TRUE(p.Aliases.empty());
    EXPECT_EQ(p.DirSharedRoot, "\\\\machine\\share"); // the defaults leave it alone

    // A user profile that sets its own DIRSHAREDROOT replaces the value carried over from the
    // machine-wide key.
    WriteUser(ProfileKeys(kHKCU, 2, kUserConn, "\"DIRSHAREDROOT\"=\"/user/share\"\n"));
    ASSERT_TRUE(LoadServerProfile(2, p));
    EXPECT_EQ(p.DirSharedRoot, "/user/share");
}

TEST_F(LoadProfile, KindThreeFromTheUsersHive) {
    // An empty ADOString counts as no profile, so kind 3 falls through to the user's hive.
    WriteMachine(AdoKeys(kHKLM, "\"ADOString\"=\"\"\n")); // empty: the user's hive is read
    WriteUser(AdoKeys(kHKCU, "\"ADOString\"=\"" + kUserConn + "\"\n"));
    TSrvOptions p;
    TProfileSource source;
    ASSERT_TRUE(LoadServerProfile(3, p, true, source));
    EXPECT_EQ(source, TProfileSource::psUser);
    EXPECT_EQ(p.ConnectionText, kUserConn);
    EXPECT_EQ(p.AdoTimeout, 30);
    EXPECT_EQ(p.CTimeout, 300);
    EXPECT_EQ(p.Port, "");

    // With no machine-wide hive at all, the user's ADOString is still found.
    std::filesystem::remove(Machine()); // only in the user's hive, as the editor keeps it
    ASSERT_TRUE(LoadServerProfile(3, p));
    EXPECT_EQ(p.ConnectionText, kUserConn);
}

TEST_F(LoadProfile, NoProfileAnywhereIsNoErrorAndLeavesEmptyKeys) {
    TSrvOptions p;
    // A missing profile returns false rather than raising. The default call, which creates keys,
    // leaves the three keys empty in both hives.
    for (int k = 1; k <= 3; ++k) EXPECT_FALSE(LoadServerProfile(k, p));
    EXPECT_EQ(p.ConnectionText, "");
    for (const std::string& hive : {Machine(), User()}) {
        const std::string text = ReadFile(hive);
        for (const char* key : {"\\Software\\ZNX]", "\\Software\\ZNX\\KORLSRV]", "\\Software\\ZNX\\KASTLSRV]"})
            EXPECT_NE(text.find(key), std::string::npos) << hive << " lacks " << key;
        EXPECT_EQ(text.find("OPTIONS"), std::string::npos); // sub-keys are never created
        EXPECT_EQ(text.find("Planora"), std::string::npos);
    }
    // A profile found machine-wide creates nothing in the user's hive.
    std::filesystem::remove(User());
    WriteMachine(ProfileKeys(kHKLM, 1, kConn));
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_FALSE(Exists(User()));
    // Nor does loading without creating.
    TProfileSource source;
    // Passing false creates no keys anywhere: no user hive appears and no KASTLSRV key is added to
    // the machine-wide hive.
    EXPECT_FALSE(LoadServerProfile(2, p, false, source));
    EXPECT_FALSE(Exists(User()));
    EXPECT_EQ(ReadFile(Machine()).find("KASTLSRV"), std::string::npos);
}

struct ValueCase {
    const char* What;
    std::string Options; // lines of OPTIONS
    std::function<void(const TSrvOptions&)> Check;
};

// Each case loads profile 1 with only its own OPTIONS lines. Text that is not a number or is blank
// keeps the default. "$1F" and "0x10" are read as hex, giving 31 and 16. An overflowing INDEX
// keeps 1. Stored text ends at its first NUL, expandable text stays unexpanded, and value names
// match in any case.
TEST_F(LoadProfile, ValueReadingRules) {
    const std::vector<ValueCase> cases = {
        {"ADOTIMEOUT no number", "\"ADOTIMEOUT\"=\"abc\"\n", [](auto& p) { EXPECT_EQ(p.AdoTimeout, 30); }},
        {"ADOTIMEOUT blank", "\"ADOTIMEOUT\"=\"\"\n", [](auto& p) { EXPECT_EQ(p.AdoTimeout, 30); }},
        {"ADOTIMEOUT $hex", "\"ADOTIMEOUT\"=\"$1F\"\n", [](auto& p) { EXPECT_EQ(p.AdoTimeout, 31); }},
        {"ADOTIMEOUT 0x hex", "\"ADOTIMEOUT\"=\"0x10\"\n", [](auto& p) { EXPECT_EQ(p.AdoTimeout, 16); }},
        {"CTIMEOUT negative", "\"CTIMEOUT\"=\"-5\"\n", [](auto& p) { EXPECT_EQ(p.CTimeout, -5); }},
        {"INDEX too large", "\"INDEX\"=\"99999999999\"\n", [](auto& p) { EXPECT_EQ(p.Index, 1); }},
        {"empty PORT stays empty", "\"PORT\"=\"\"\n", [](auto& p) { EXPECT_EQ(p.Port, ""); }},
        {"zero-length PORT is empty", "\"PORT\"=hex(1):\n", [](auto& p) { EXPECT_EQ(p.Port, ""); }},
        {"text ends at its NUL", "\"PORT\"=hex(1):31,00,00,00,32,00,00,00\n", [](auto& p) { EXPECT_EQ(p.Port, "1"); }},
        {"expandable text as stored", "\"DATAPATH\"=hex(2):25,00,44,00,25,00,00,00\n",
         [](auto& p) { EXPECT_EQ(p.DataPath, "%D%"); }},
        {"names in any case", "\"port\"=\"1\"\n\"DataPath\"=\"/d\"\n\"Index\"=\"4\"\n",
         [](auto& p) {
             EXPECT_EQ(p.Port, "1");
             EXPECT_EQ(p.DataPath, "/d");
             EXPECT_EQ(p.Index, 4);
         }},
        {"Czech text", "\"DIRSHAREDROOT\"=\"/srv/Účetnictví\"\n",
         [](auto& p) { EXPECT_EQ(p.DirSharedRoot, "/srv/Účetnictví"); }},
    };
    for (const ValueCase& c : cases) {
        SCOPED_TRACE(c.What);
        WriteMachine(ProfileKeys(kHKLM, 1, kConn, c.Options));
        TSrvOptions p;
        ASSERT_TRUE(LoadServerProfile(1, p));
        c.Check(p);
    }
}

TEST_F(LoadProfile, ConnectionLengthRules) {
    // CONNECTION is stored scrambled as binary, eight bytes here, while CSL in OPTIONS gives the
    // plain length as text.
    const std::string hex = HexList(ScrambleText("ABCDEFGH"));
    const struct {
        const char* What;
        std::string Key;     // lines of the profile key
        std::string Options; // lines of OPTIONS
        std::string Expected;
        std::string Error;
    } cases[] = {
        {"exact length", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"8\"\n", "ABCDEFGH", ""},
        {"CSL larger: only the stored bytes", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"100\"\n", "ABCDEFGH", ""},
        {"CSL without CONNECTION", "", "\"CSL\"=\"8\"\n", "", ""},
        {"CSL 0", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"0\"\n", "", ""},
        {"CSL negative", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"-8\"\n", "", ""},
        {"CSL no number", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"eight\"\n", "", ""},
        {"CSL missing", "\"CONNECTION\"=hex:" + hex + "\n", "", "", ""},
        {"CSL smaller", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=\"4\"\n", "",
         "Invalid data type for 'CONNECTION'"},
        {"CONNECTION as text", "\"CONNECTION\"=\"ABC\"\n", "\"CSL\"=\"8\"\n", "", "Invalid data type for 'CONNECTION'"},
        {"CONNECTION as number", "\"CONNECTION\"=dword:00000001\n", "\"CSL\"=\"8\"\n", "",
         "Invalid data type for 'CONNECTION'"},
        {"CSL as number", "\"CONNECTION\"=hex:" + hex + "\n", "\"CSL\"=dword:00000008\n", "",
         "Invalid data type for 'CSL'"},
        {"a NUL in the plain text", "\"CONNECTION\"=hex:" + HexList(ScrambleText(std::string("AB\0D", 4))) + "\n",
         "\"CSL\"=\"4\"\n", std::string("AB\0D", 4), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.What);
        // The key is written out by hand so that CONNECTION and CSL can take shapes ProfileKeys
        // does not produce.
        WriteMachine("[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KORLSRV]\n" + c.Key +
                     "\n[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KORLSRV\\OPTIONS]\n" + c.Options);
        // An empty connection sends the load on to the user's hive, so each case starts without
        // one.
        std::remove(User().c_str());
        TSrvOptions p;
        if (!c.Error.empty()) {
            EXPECT_EQ(ErrorOf([&] { LoadServerProfile(1, p); }), c.Error);
            continue;
        }
        // The load reports success exactly when it yields a non-empty connection. The embedded NUL
        // in the last case still counts as non-empty.
        EXPECT_EQ(LoadServerProfile(1, p), !c.Expected.empty());
        EXPECT_EQ(p.ConnectionText, c.Expected);
    }
}

TEST_F(LoadProfile, AliasesInStoredOrderWithoutEmptyOnes) {
    WriteMachine(ProfileKeys(kHKLM, 1, kConn) +
                 "[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KORLSRV\\ALIASADO]\n"
                 "\"Zeta\"=\"Data Source=z\"\n\"Empty\"=\"\"\n\"Alfa\"=\"Data Source=a\"\n@=\"def\"\n");
    TSrvOptions p;
    ASSERT_TRUE(LoadServerProfile(1, p));
    // Aliases keep their stored order and are joined as name=value. The empty one is dropped, and
    // the default value appears with an empty name as "=def".
    EXPECT_EQ(p.Aliases, (std::vector<std::string>{"Zeta=Data Source=z", "Alfa=Data Source=a", "=def"}));
    // An alias of another type stops the reading, as any value does.
    WriteMachine(ProfileKeys(kHKLM, 1, kConn) +
                 "[HKEY_LOCAL_MACHINE\\Software\\ZNX\\KORLSRV\\ALIASADO]\n\"Bad\"=dword:00000001\n");
    EXPECT_EQ(ErrorOf([&] { LoadServerProfile(1, p); }), "Invalid data type for 'Bad'");
}

TEST_F(LoadProfile, WrongTypesRaiseWithTheValuesName) {
    const struct {
        int Kind;
        std::string Machine;
        std::string User;
        const char* Error;
    } cases[] = {
        {1, ProfileKeys(kHKLM, 1, kConn, "\"CTIMEOUT\"=dword:0000012c\n"), "", "Invalid data type for 'CTIMEOUT'"},
        {2, ProfileKeys(kHKLM, 2, "", "\"PORT\"=hex:01\n"), "", "Invalid data type for 'PORT'"},
        {3, AdoKeys(kHKLM, "\"ADOString\"=dword:00000001\n"), AdoKeys(kHKCU, "\"ADOString\"=\"x\"\n"),
         "Invalid data type for 'ADOString'"}, // the user's hive is not tried after an error
        {3, "", AdoKeys(kHKCU, "\"ADOString\"=hex(7):00,00\n"), "Invalid data type for 'ADOString'"},
        // A machine-wide key without connection: the error in the user's.
        {1, ProfileKeys(kHKLM, 1, ""), ProfileKeys(kHKCU, 1, "", "\"INDEX\"=dword:00000001\n"),
         "Invalid data type for 'INDEX'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Error);
        WriteMachine(c.Machine);
        WriteUser(c.User);
        TSrvOptions p;
        EXPECT_EQ(ErrorOf([&] { LoadServerProfile(c.Kind, p); }), c.Error);
    }
}

TEST_F(LoadProfile, KeyThatCannotBeOpenedReadsAsMissing) {
    TRegistry closed(KEY_ALL_ACCESS);
    TSrvOptions p;
    p.DirSharedRoot = "kept";
    // A key that was never opened reads as a missing profile. Defaults such as port 2106 are still
    // applied, and DirSharedRoot keeps its value.
    EXPECT_FALSE(ReadServerProfile(p, closed, 1));
    EXPECT_EQ(p.Port, "2106");
    EXPECT_EQ(p.DirSharedRoot, "kept");

    // A machine-wide hive in a folder that does not exist: not seen, not made.
    FSaved.Set("ZNX_MACHINE_REG", FDir / "none/machine.reg");
    std::unique_ptr<TRegistry> key = OpenProfileKey(ProfileKeyPath(1), false);
    EXPECT_FALSE(key->KeyOpen());
    EXPECT_FALSE(Exists(FDir / "none"));
    WriteUser(ProfileKeys(kHKCU, 1, kUserConn));
    ASSERT_TRUE(LoadServerProfile(1, p));
    EXPECT_EQ(p.ConnectionText, kUserConn);
}

TEST_F(LoadProfile, MachineWideHiveThisProcessMayNotWriteIsNotSeen) {
    if (geteuid() != 0) GTEST_SKIP() << "needs root to switch to nobody";
    chmod(FDir.Path().c_str(), 0755);
    // Reading it would even fail; it is not read at all.
    WriteMachine(ProfileKeys(kHKLM, 1, kConn) + AdoKeys(kHKLM, "\"ADOString\"=dword:00000001\n"));
    chmod(Machine().c_str(), 0644);
    const std::string machineBefore = ReadFile(Machine());
    const std::string own = FDir / "nobody";
    std::filesystem::create_directory(own);
    ASSERT_EQ(chown(own.c_str(), 65534, 65534), 0);
    SetUserHive(own + "/user.reg");
    WriteUser(AdoKeys(kHKCU, "\"ADOString\"=\"" + kUserConn + "\"\n"));
    ASSERT_EQ(chown((own + "/user.reg").c_str(), 65534, 65534), 0);
    // Each distinct return code marks the step that failed inside the other account's process, and
    // 0 means all passed.
    const int rc = RunAsNobody([&] {
        TSrvOptions p;
        TProfileSource source;
        if (LoadServerProfile(1, p, true, source)) return 1; // exists machine-wide, unseen
        if (!LoadServerProfile(3, p, true, source) || p.ConnectionText != kUserConn) return 2;
        if (source != TProfileSource::psUser) return 3;
        return 0;
    });
    EXPECT_EQ(rc, 0);
    // The hive the other account could not write is left untouched.
    EXPECT_EQ(ReadFile(Machine()), machineBefore);
    // Root may write it and sees both.
    TSrvOptions p;
    ASSERT_TRUE(LoadServerProfile(1, p));
    // Root can write the machine-wide hive, so it reads it, finds profile 1 and hits the bad
    // ADOString for kind 3.
    EXPECT_EQ(ErrorOf([&] { LoadServerProfile(3, p); }), "Invalid data type for 'ADOString'");
}

TEST_F(LoadProfile, CorruptHiveStopsTheLoadAndStaysAsItWas) {
    const std::string bad = kRegHeader + "[HKEY_CURRENT_USER\\Software\\ZNX]\n\"a\"=\"unterminated\n";
    WriteFile(User(), bad);
    TSrvOptions p;
    // The parse error names the user's hive file and the offending line, and the load stops there.
    EXPECT_EQ(ErrorOf([&] { LoadServerProfile(1, p); }),
              "Registry file \"" + User() + "\", line 4: a text value without its closing quote");
    // The corrupt user hive is not rewritten by the failed load.
    EXPECT_EQ(ReadFile(User()), bad);
}
