// The backup action through real COM late binding (Windows build): the real
// vykonar.exe creates "ZNX.Archivace" by its ProgID and drives it through
// IDispatch. The class is our test component (win32/ArchivaceTestComponent),
// registered in HKEY_CLASSES_ROOT (under Wine the process may always write
// there); it records the calls it gets.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "tests/runner/VykonarFixture.h"

#include <windows.h>

using namespace znx::test;
using Lines = std::vector<std::string>;

namespace {

// The CLSID ties the two registrations together: SetUp stores it as the default value of the
// ProgID's CLSID key and uses it to name the InprocServer32 key, and Unregister deletes the key it
// names.
const char* const kClsid = "{6B1C0E8E-3D7A-4F21-9C55-2E8A1F0B7D31}";

// Creates or opens the key under HKEY_CLASSES_ROOT and stores a REG_SZ value in it. An empty name
// stores the key's default value by passing nullptr. The size includes the terminating NUL, so
// "Apartment" is stored as 10 bytes. Returns false if either the key or the value step fails.
bool SetDefault(const std::string& key, const std::string& name, const std::string& value) {
    HKEY k = nullptr;
    if (RegCreateKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr) !=
        ERROR_SUCCESS)
        return false;
    const LONG rc = RegSetValueExA(k, name.empty() ? nullptr : name.c_str(), 0, REG_SZ,
                                   reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(k);
    return rc == ERROR_SUCCESS;
}

// The results are not checked, so this works whether or not anything is registered. SetUp calls it
// first to clear keys a previous run may have left, and AnUnregisteredComponent calls it to undo
// SetUp.
void Unregister() {
    RegDeleteTreeA(HKEY_CLASSES_ROOT, "ZNX.Archivace");
    RegDeleteKeyA(HKEY_CLASSES_ROOT, "ZNX.Archivace");
    const std::string clsid = std::string("CLSID\\") + kClsid;
    RegDeleteTreeA(HKEY_CLASSES_ROOT, clsid.c_str());
    RegDeleteKeyA(HKEY_CLASSES_ROOT, clsid.c_str());
}

// A missing file gives no lines, as when the component was never loaded. Only text that ends in
// '\n' becomes a line: "a\nb" gives {"a"}, and the unterminated "b" is dropped.
Lines ReadLines(const std::string& path) {
    Lines lines;
    if (!Exists(path)) return lines;
    std::string text = ReadFile(path);
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        lines.push_back(text.substr(start, end - start));
    return lines;
}

// Each test gets a freshly registered in-process component: ProgID to CLSID to the copied DLL. It
// also gets a data folder holding one file, an empty destination, and an environment variable that
// tells the component where to record the calls it gets.
class BackupCom : public VykonarFixture {
protected:
    void SetUp() override {
        Unregister();
        // The DLL is copied into the test's own folder, and that copy is the path registered as
        // the server.
        const std::string dll = CopyExecutable(ZNX_TEST_COMPONENT_PATH, dir_.Path(), "archivace-test.dll");
        ASSERT_TRUE(SetDefault("ZNX.Archivace\\CLSID", "", kClsid));
        const std::string server = std::string("CLSID\\") + kClsid + "\\InprocServer32";
        ASSERT_TRUE(SetDefault(server, "", dll));
        ASSERT_TRUE(SetDefault(server, "ThreadingModel", "Apartment"));
        std::filesystem::create_directory(Data());
        std::filesystem::create_directory(Dest());
        WriteFile(Data() + "\\a.db", "data");
        // The variable is passed to the vykonar process that Run starts, and so reaches the
        // component it loads.
        env_["ZNX_ARCHIVACE_RECORD"] = Calls();
    }
    void TearDown() override { Unregister(); }

    std::string Data() const { return dir_ / "data"; }
    std::string Dest() const { return dir_ / "dest"; }
    std::string Calls() const { return dir_ / "calls.txt"; }
    // Lists the destination folder by name only, in the order the directory iterator returns.
    std::vector<std::string> DestFiles() const {
        std::vector<std::string> names;
        for (auto& e : std::filesystem::directory_iterator(Dest())) names.push_back(e.path().filename().string());
        return names;
    }
};

} // namespace

TEST_F(BackupCom, TheTenCallsReachTheComponentWithTheirArgumentKinds) {
    WriteTasks("[Z]\nNAME=Záloha\nTYPE=PARADOX\nSQL0=BACKUP DATA " + Dest() + "\nCATALOG0=" + Data() + "\n");
    ProcessResult r = Run();
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const Lines log = LogLines();
    // Two log lines come before the first catalog's result, so index 2 is the OK line of the only
    // catalog.
    ASSERT_EQ(log.size(), 3u);
    EXPECT_EQ(log[2], "<T>: \"Záloha\" v katalogu \"" + Data() + "\" proběhlo OK");

    const Lines calls = ReadLines(Calls());
    // The ten calls of the archive interface, then the "release" line the component records when
    // it is released.
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[0], "InitParams()");
    // Only the prefix is checked, with rfind(..., 0) == 0. The name after the destination folder
    // is not fixed by this test.
    EXPECT_EQ(calls[1].rfind("SetArchiveFile(ref " + Dest() + "\\", 0), 0u) << calls[1];
    EXPECT_EQ(calls[2], "AddMask(str " + Data() + "\\*.*)");
    EXPECT_EQ(calls[3], "AddExcludeMask(str *.LCK)");
    EXPECT_EQ(calls[4], "SetStripPath(bool false)");
    EXPECT_EQ(calls[5], "SetStoreFullPath(bool true)");
    EXPECT_EQ(calls[6], "SetFormat83(bool false)");
    EXPECT_EQ(calls[7], "SetRecurseSubDirs(bool false)");
    EXPECT_EQ(calls[8], "AddToArchive()");
    EXPECT_EQ(calls[9], "Close()");
    EXPECT_EQ(calls[10], "release"); // released before the archive is put in place

    const std::vector<std::string> files = DestFiles();
    ASSERT_EQ(files.size(), 1u);
    // The archive name is the catalog folder's name, an underscore, then a four-digit and a
    // two-digit number, with the extension .FAR.
    EXPECT_TRUE(std::regex_match(files[0], std::regex(R"(data_\d{4}_\d{2}\.FAR)"))) << files[0];
    // "archive" is the content that ends up in the only file of the destination.
    EXPECT_EQ(ReadFile(Dest() + "\\" + files[0]), "archive");
}

TEST_F(BackupCom, WithSubfoldersTheRecursionIsAskedFor) {
    // PARADOX_R differs from PARADOX in the recursion flag. "SHARED" and "ZIP" give the name
    // SHAREDdata.ZIP, whose extension keeps the letter case written in the command.
    WriteTasks("[Z]\nNAME=z\nTYPE=PARADOX_R\nSQL0=BACKUP SHARED " + Dest() + " ZIP\nCATALOG0=" + Data() + "\n");
    EXPECT_EQ(Run().exitCode, 0);
    const Lines calls = ReadLines(Calls());
    ASSERT_EQ(calls.size(), 11u);
    EXPECT_EQ(calls[7], "SetRecurseSubDirs(bool true)");
    EXPECT_EQ(DestFiles(), std::vector<std::string>{"SHAREDdata.ZIP"});
}

TEST_F(BackupCom, AFailingCallLogsAnErrorLineAndTheRunGoesOn) {
    // Makes the component fail the named member, so each catalog fails at AddToArchive.
    env_["ZNX_ARCHIVACE_FAIL"] = "AddToArchive";
    std::filesystem::create_directory(dir_ / "data2");
    WriteTasks("[Z]\nNAME=z\nTYPE=PARADOX\nSQL0=BACKUP DATA " + Dest() + "\nCATALOG0=" + Data() +
               "\nCATALOG1=" + (dir_ / "data2") + "\n");
    EXPECT_EQ(Run().exitCode, 0);
    const Lines log = LogLines();
    // The two opening lines, then one error line for each of the two catalogs.
    ASSERT_EQ(log.size(), 4u);
    for (size_t i : {2u, 3u}) EXPECT_EQ(log[i].rfind("<T>: CHYBA: Akce \"z\", katalog \"", 0), 0u) << log[i];
    const Lines calls = ReadLines(Calls());
    // 2 × (9 + 1) = 20. Each catalog gets eight calls, then the failing AddToArchive, then the
    // release, and Close is never reached.
    ASSERT_EQ(calls.size(), 20u); // nine calls and the release, for each catalog
    EXPECT_EQ(calls[8], "AddToArchive()");
    EXPECT_EQ(calls[9], "release");
    EXPECT_TRUE(DestFiles().empty()); // no archive and no temporary file left
}

TEST_F(BackupCom, AnUnregisteredComponentLogsAnErrorLinePerCatalog) {
    // Removes the registration SetUp made, so creating the object fails before any call. The
    // record file is therefore never written.
    Unregister();
    WriteTasks("[Z]\nNAME=z\nTYPE=PARADOX\nSQL0=BACKUP DATA " + Dest() + "\nCATALOG0=" + Data() +
               "\nCATALOG1=" + Data() + "\n");
    ProcessResult r = Run();
    EXPECT_EQ(r.exitCode, 0);
    const Lines log = LogLines();
    ASSERT_EQ(log.size(), 4u);
    for (size_t i : {2u, 3u})
        EXPECT_EQ(log[i].rfind("<T>: CHYBA: Akce \"z\", katalog \"" + Data() + "\", Text chyby: ", 0), 0u) << log[i];
    EXPECT_FALSE(Exists(Calls()));
}
