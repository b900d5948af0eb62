// The data module: presence check, connection string in the registry with
// the dialog callback, catalog listing with the error callback.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "editor/core/DataModule.h"
#include "platform/registry.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::editor;

namespace {

// Hive files of this test's own (Linux); the Windows build would touch the
// real registry that the runner's profile suites read at the same time.
class DataModuleTest : public ::testing::Test {
protected:
    void SetUp() override {
#ifdef _WIN32
        GTEST_SKIP() << "uses the registry hive files of the Linux build";
#else
        env.Set("ZNX_MACHINE_REG", dir.Path() + "/machine.reg");
        env.Set("ZNX_USER_REG", dir.Path() + "/user.reg");
#endif
    }

    void InstallProduct(const char* key) {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(TRootKey::HKEY_LOCAL_MACHINE);
        ASSERT_TRUE(reg.OpenKey(key, true));
    }
    std::string Stored() {
        TRegistry reg(KEY_ALL_ACCESS);
        if (!reg.OpenKey("Software\\ZNX\\Planora", false)) return "(no key)";
        if (!reg.ValueExists("ADOString")) return "(no value)";
        return reg.ReadString("ADOString");
    }
    void Store(const std::string& value) {
        TRegistry reg(KEY_ALL_ACCESS);
        ASSERT_TRUE(reg.OpenKey("Software\\ZNX\\Planora", true));
        reg.WriteString("ADOString", value);
    }

    znx::test::TempDir dir;
    znx::test::ScopedEnv env;
    std::vector<std::string> shown;  // what the dialog was given
    std::vector<std::string> errors; // what the error box showed
    std::string answer;              // what the dialog returns
    TMainDataCore data{[this](const std::string& current) {
                           shown.push_back(current);
                           return answer;
                       },
                       [this](const std::string& message) { errors.push_back(message); }};
};

} // namespace

TEST_F(DataModuleTest, NoServerProductNoDialogNoCatalogs) {
    data.DataModuleCreate();
    EXPECT_FALSE(data.ServerInstalled);
    EXPECT_FALSE(data.Catalogs);
    EXPECT_TRUE(shown.empty());
    EXPECT_TRUE(errors.empty());
    EXPECT_EQ(Stored(), "(no key)");
    EXPECT_FALSE(data.PrepareConnection(true)); // the menu command: still nothing
    EXPECT_TRUE(shown.empty());
}

// Either product key counts; a missing string asks before anything else,
// and Cancel stores the empty string.
class FirstStartTest : public DataModuleTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(FirstStartTest, MissingStringAsksAndStoresCancelToo) {
    InstallProduct(GetParam());
    answer = "";
    EXPECT_TRUE(data.PrepareConnection(false));
    EXPECT_EQ(shown, std::vector<std::string>{""});
    EXPECT_EQ(Stored(), ""); // Cancel: the empty string is written
    answer = "Provider=SQLOLEDB.1;Data Source=127.0.0.1,1";
    EXPECT_TRUE(data.PrepareConnection(false)); // still empty: asks again
    EXPECT_EQ(Stored(), answer);
    EXPECT_EQ(data.DBse.ConnectionString, answer);
    EXPECT_TRUE(data.PrepareConnection(false)); // set: no dialog
    EXPECT_EQ(shown.size(), 2u);
    answer = "Provider=SQLOLEDB.1;Data Source=other";
    EXPECT_TRUE(data.PrepareConnection(true)); // forced: the stored string is offered
    EXPECT_EQ(shown.back(), "Provider=SQLOLEDB.1;Data Source=127.0.0.1,1");
    EXPECT_EQ(Stored(), answer);
}

INSTANTIATE_TEST_SUITE_P(Keys, FirstStartTest, ::testing::Values("SOFTWARE\\ZNX\\KorlSrv", "SOFTWARE\\ZNX\\KastlSrv"));

TEST_F(DataModuleTest, ListingErrorIsReportedOnceAndLeavesAnEmptyList) {
    InstallProduct("SOFTWARE\\ZNX\\KorlSrv");
    // A refused port: the listing fails at once.
    Store("Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;User ID=sa;Password=x");
    data.DataModuleCreate();
    EXPECT_TRUE(data.ServerInstalled);
    ASSERT_TRUE(data.Catalogs);
    EXPECT_TRUE(data.Catalogs->empty());
    EXPECT_EQ(errors.size(), 1u);
    EXPECT_FALSE(data.DBse.Connected());
    data.Catalogs->push_back("stale");
    data.LoadCatalogs(data.Catalogs.get());
    EXPECT_TRUE(data.Catalogs->empty()); // cleared before the failing listing
    EXPECT_EQ(errors.size(), 2u);
    data.LoadCatalogs(nullptr); // no list: nothing at all
    EXPECT_EQ(errors.size(), 2u);
    EXPECT_TRUE(shown.empty());
}

#ifndef _WIN32
TEST_F(DataModuleTest, RegistryErrorAtStartIsReportedAndCountsAsNoProduct) {
    InstallProduct("SOFTWARE\\ZNX\\KorlSrv");
    // The user's hive cannot be written: a folder stands where the file goes.
    const std::string folder = dir.Path() + "/user-folder";
    env.Set("ZNX_USER_REG", folder);
    ASSERT_EQ(0, ::mkdir(folder.c_str(), 0755));
    data.DataModuleCreate();
    EXPECT_FALSE(data.ServerInstalled);
    EXPECT_FALSE(data.Catalogs);
    EXPECT_EQ(errors.size(), 1u);
}
#endif
