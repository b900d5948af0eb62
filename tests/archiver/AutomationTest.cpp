// Objects created by ProgID from a component module loaded at run time, and
// the archiver's ten operations as late-bound calls.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/automation.h"
#include "platform/error.h"
#include "tests/archiver/ZipCheck.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

namespace fs = std::filesystem;

// The message of the Error the call raises.
template <typename F>
std::string ErrorOf(F&& call) {
    // Only exceptions of type Error are turned into their message. Anything else thrown by the
    // call leaves the helper. A call that returns yields the text "no error", which the tests
    // compare against for success.
    try {
        call();
    } catch (const Error& e) {
        return e.Message();
    }
    return "no error";
}

class Automation : public ::testing::Test {
protected:
    // The constructor body runs after env and tmp are built, so every test starts with
    // ZNX_COMPONENT_DIR pointing at the build folder of the components. Tests that search
    // elsewhere call UseComponentDir again.
    Automation() { UseComponentDir(ZNX_COMPONENT_BUILD_DIR); }
    void UseComponentDir(const std::string& dir) { env.Set("ZNX_COMPONENT_DIR", dir); }

    test::ScopedEnv env;
    test::TempDir tmp;
};

TEST_F(Automation, ModuleNamesFromProgIds) {
    // The module name is the ProgID in lower case, with dots turned into hyphens and ".so"
    // appended: "Vendor.Class.2" becomes "vendor-class-2.so".
    EXPECT_EQ(ComponentModuleName("ZNX.Archivace"), "znx-archivace.so");
    EXPECT_EQ(ComponentModuleName("Vendor.Class.2"), "vendor-class-2.so");
    // Each string breaks the ProgID syntax in some way: empty, a leading digit, a slash, an empty
    // part around a dot, a space, an underscore, or, in the last case, its length. Both functions
    // must reject it with the same message.
    for (const char* bad : {"", "1ZNX.Archivace", "ZNX/Archivace", "../znx", "ZNX..Archivace", "ZNX.", ".ZNX",
                            "ZNX Archivace", "ZNX_Archivace", "ZNX.Archivace.01234567890123456789012345"}) {
        EXPECT_EQ(ErrorOf([&] { ComponentModuleName(bad); }), "Invalid class string \"" + std::string(bad) + "\"");
        EXPECT_EQ(ErrorOf([&] { CreateOleObject(bad); }), "Invalid class string \"" + std::string(bad) + "\"");
    }
}

TEST_F(Automation, ComponentFolders) {
    // While the variable is set, it is the only folder searched.
    EXPECT_EQ(ComponentFolders(), std::vector<std::string>{ZNX_COMPONENT_BUILD_DIR});
    env.Unset("ZNX_COMPONENT_DIR");
    const std::vector<std::string> folders = ComponentFolders();
    // Beside the executable, <bin>/../lib/znx of the tree it lies in, the
    // configured folder.
    ASSERT_EQ(folders.size(), 3u);
    // Resolving the /proc link gives the real path of the running test binary, which the first two
    // expected folders derive from.
    const fs::path exeDir = fs::canonical("/proc/self/exe").parent_path();
    EXPECT_EQ(folders[0], exeDir.string());
    EXPECT_EQ(folders[1], (exeDir.parent_path() / "lib/znx").string());
    // The third folder is only checked to be absolute.
    EXPECT_TRUE(fs::path(folders[2]).is_absolute()) << folders[2];
}

TEST_F(Automation, ClassesThatCannotBeCreated) {
    // No module of that name.
    EXPECT_EQ(ErrorOf([] { CreateOleObject("ZNX.Nic"); }),
              "Class not registered: \"ZNX.Nic\" (module znx-nic.so not found in " ZNX_COMPONENT_BUILD_DIR ")");

    // An empty temporary folder is now the only search folder. Even the real component is then not
    // found, and the message names that folder.
    UseComponentDir(tmp.Path());
    EXPECT_EQ(ErrorOf([] { CreateOleObject("ZNX.Archivace"); }),
              "Class not registered: \"ZNX.Archivace\" (module znx-archivace.so not found in " + tmp.Path() + ")");

    // A module that offers other classes only.
    fs::copy_file(fs::path(ZNX_COMPONENT_BUILD_DIR) / "znx-archivace.so", tmp / "znx-jine.so");
    // The copied module is found under its new name but offers no such class, so a module's file
    // name alone does not make a class available.
    EXPECT_EQ(ErrorOf([] { CreateOleObject("ZNX.Jine"); }),
              "Class not registered: \"ZNX.Jine\" (the module does not provide this class)");

    // A file that is no module, and a module without the entry point.
    test::WriteFile(tmp / "znx-vadny.so", "not a shared object");
    const std::string bad = ErrorOf([] { CreateOleObject("ZNX.Vadny"); });
    // The loader's own text varies, so only the start of the message (rfind at position 0 is a
    // starts-with test) and the file's full path are checked.
    EXPECT_EQ(bad.rfind("Class not registered: \"ZNX.Vadny\" (", 0), 0u) << bad;
    EXPECT_NE(bad.find(tmp / "znx-vadny.so"), std::string::npos) << bad;
    // (any shared library that is no component will do)
    const char* library = "/lib/x86_64-linux-gnu/libz.so.1";
    // The library's path is that of a multiarch x86_64 system; where it is absent, this case is
    // skipped.
    if (fs::exists(library)) {
        fs::copy_file(library, tmp / "znx-zlib.so");
        EXPECT_EQ(ErrorOf([] { CreateOleObject("ZNX.Zlib"); }),
                  "Class not registered: \"ZNX.Zlib\" (" + (tmp / "znx-zlib.so") + " exports no znx_create_object)");
    }
}

TEST_F(Automation, MembersByNameWithTheirArgumentKinds) {
    // The lower-case ProgID still finds znx-archivace.so, and the messages below quote the ProgID
    // exactly as it was given.
    std::unique_ptr<TAutomationObject> o = CreateOleObject("znx.archivace"); // ProgIDs ignore letter case
    TAutomationArgs none;
    EXPECT_EQ(ErrorOf([&] { o->Invoke("Zabal", none); }),
              "Method \"Zabal\" not supported by automation object \"znx.archivace\"");
    TAutomationArgs one{TAutomationArg::Bool(true)};
    // InitParams takes no arguments, so one argument is a count error. AddMask and SetStripPath
    // fail on the kind of argument instead: a Boolean is not taken as a string, nor a string as a
    // Boolean.
    EXPECT_EQ(ErrorOf([&] { o->Invoke("InitParams", one); }),
              "Invalid number of parameters for \"InitParams\" of \"znx.archivace\"");
    EXPECT_EQ(ErrorOf([&] { o->Invoke("AddMask", one); }),
              "Type mismatch in the parameters of \"AddMask\" of \"znx.archivace\"");
    TAutomationArgs text{TAutomationArg::String("ano")};
    EXPECT_EQ(ErrorOf([&] { o->Invoke("SetStripPath", text); }),
              "Type mismatch in the parameters of \"SetStripPath\" of \"znx.archivace\"");
    // Member names ignore letter case; a by-reference string comes back.
    std::string file = "x.zip";
    // The relative name goes in by reference and comes back made absolute against the current
    // folder.
    TAutomationArgs ref{TAutomationArg::StringRef(file)};
    EXPECT_EQ(ErrorOf([&] { o->Invoke("setarchivefile", ref); }), "no error");
    EXPECT_EQ(file, (fs::current_path() / "x.zip").string());
    // The component's own failure comes with its message.
    EXPECT_EQ(ErrorOf([&] { o->Invoke("AddToArchive", none); }), "No files to archive: no file mask has been given");
}

TEST_F(Automation, TheTenOperationsMakeAnArchive) {
    // The folder holds a file to keep and a lock file that the exclude mask must drop even though
    // its name is in lower case. It also holds a subfolder that is reached only when recursion is
    // on.
    const std::string data = tmp / "data";
    fs::create_directories(data + "/sub");
    test::WriteFile(data + "/A.DB", "alfa");
    test::WriteFile(data + "/a.lck", "lock");
    test::WriteFile(data + "/sub/B.DB", "beta");
    for (bool recurse : {false, true}) {
        SCOPED_TRACE(recurse);
        const std::string zip = tmp / (recurse ? "tree.FAR" : "flat.FAR");
        {
            std::unique_ptr<IArchivace> a = CreateArchivace();
            a->InitParams();
            std::string file = zip;
            a->SetArchiveFile(file);
            a->AddMask(data + "/*.*");
            a->AddExcludeMask("*.LCK");
            a->SetStripPath(false);
            a->SetStoreFullPath(true);
            a->SetFormat83(false);
            a->SetRecurseSubDirs(recurse);
            a->AddToArchive();
            a->Close();
        }
        EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
        std::set<std::string> names;
        for (const auto& [name, m] : test::ListWithPython(zip)) names.insert(name);
        // With full paths stored, the names are the absolute paths without their leading slash.
        // Recursion adds the subfolder's own entry "sub/" and its B.DB, and a.lck never appears.
        std::set<std::string> expected{data.substr(1) + "/A.DB"};
        if (recurse) expected.insert({data.substr(1) + "/sub/", data.substr(1) + "/sub/B.DB"});
        EXPECT_EQ(names, expected);
    }

    // An error of a call reaches the caller with the component's message.
    std::unique_ptr<IArchivace> a = CreateArchivace();
    std::string file = tmp / "x.zip";
    a->SetArchiveFile(file);
    // A mask inside a folder that does not exist makes AddToArchive fail with that folder's path
    // and the system's reason.
    a->AddMask(tmp / "neni/*.*");
    EXPECT_EQ(ErrorOf([&] { a->AddToArchive(); }),
              "Cannot open folder \"" + (tmp / "neni") + "\". No such file or directory");
}

} // namespace
} // namespace znx
