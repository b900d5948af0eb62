// The real vykonar with PARADOX and PARADOX_R tasks on temporary folders,
// the real archiver component loaded at run time: the log lines and the
// archives it makes.
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "platform/datetime.h"
#include "tests/archiver/ZipCheck.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// Each test runs its own copy of vykonar in a temporary folder. The data tree has two top-level
// files, lock files in three letter cases, and a subfolder with one data file. The counts of
// entries in the archives show which files were left out.
class BackupRun : public ::testing::Test {
protected:
    BackupRun() {
        vykonar = test::CopyExecutable(ZNX_VYKONAR_PATH, tmp.Path());
        data = tmp / "data";
        dest = tmp / "zalohy";
        fs::create_directories(data + "/podzlozka");
        fs::create_directories(dest);
        // 100000 + 5 bytes of repeated text: the size checked later, and data that is stored
        // compressed (method 8).
        WriteFile(data + "/SKLAD.DB", std::string(100000, 'x') + "konec");
        WriteFile(data + "/sklad.px", "index");
        WriteFile(data + "/PARADOX.LCK", "lock");
        WriteFile(data + "/pdoxusrs.lck", "lock");
        WriteFile(data + "/podzlozka/FAKTURY.DB", "faktury");
        WriteFile(data + "/podzlozka/x.Lck", "lock");
    }

    // Points every machine, user and classes registry file and the Windows folder into the
    // temporary folder. LD_PRELOAD and ASAN_OPTIONS are non-empty only after a race helper has set
    // preload. The two ZNX_SHIM values carry the helpers' file names.
    std::map<std::string, std::string> Env(const std::string& componentDir) const {
        return {{"ZNX_COMPONENT_DIR", componentDir},
                {"ZNX_WINDOWS_DIR", tmp.Path()},
                {"ZNX_MACHINE_REG", tmp / "machine.reg"},
                {"ZNX_USER_REG", tmp / "user.reg"},
                {"ZNX_CLASSES_REG", tmp / "classes.reg"},
                {"LC_ALL", locale},
                {"LOCPATH", locpath},
                {"LD_PRELOAD", preload},
                {"ASAN_OPTIONS", preload.empty() ? "" : "verify_asan_link_order=0"},
                {"ZNX_SHIM_SWAP_FIFO", swapForFifo},
                {"ZNX_SHIM_CORRUPT", corrupt}};
    }

    // Runs vykonar on the task file (written with CR LF lines); returns the
    // new part of the log with the time stamps masked.
    std::string Run(const std::string& ini, std::vector<std::string> args = {},
                    const std::string& componentDir = ZNX_COMPONENT_BUILD_DIR) {
        WriteFile(tmp / "vykonar.ini", test::Crlf(ini));
        const std::string logPath = tmp / "vykonar.log";
        // The log is appended to across runs. Its size before the run marks where this run's lines
        // start.
        const size_t before = fs::exists(logPath) ? fs::file_size(logPath) : 0;
        // A run that hangs is stopped, and fails the test, after a minute.
        args.insert(args.begin(), {"/usr/bin/timeout", "60", vykonar});
        test::ProcessResult r = test::RunProcess(args, Env(componentDir), tmp.Path());
        // Every run must exit with 0 and print nothing, even when catalogs fail. Failures appear
        // only in the log.
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out, "");
        return test::MaskTimestamps(ReadFile(logPath).substr(before));
    }

    // Archive entries carry the absolute path without its first character: "/tmp/d/data/SKLAD.DB"
    // is stored as "tmp/d/data/SKLAD.DB".
    std::string Entry(const std::string& path) const { return path.substr(1); } // without the leading "/"

    std::string OkLine(const std::string& name, const std::string& catalog) const {
        return "<T>: \"" + name + "\" v katalogu \"" + catalog + "\" proběhlo OK\r\n";
    }

    // Races made to happen at an exact moment inside the real vykonar.
    void SwapForFifo(const std::string& name) {
        // Takes effect at the next Run, through Env, and stays set until the test clears preload.
        preload = ZNX_RACE_SHIM_PATH;
        swapForFifo = name;
    }
    // Sets the shim to damage the file whose name contains namePart. Like SwapForFifo, it lasts
    // until cleared.
    void CorruptBeforeVerifying(const std::string& namePart) {
        preload = ZNX_RACE_SHIM_PATH;
        corrupt = namePart;
    }

    test::TempDir tmp;
    std::string vykonar, data, dest;
    // locpath stays empty except for a locale built into the temporary folder.
    std::string locale = "C.UTF-8", locpath, preload, swapForFifo, corrupt;
};

TEST_F(BackupRun, ParadoxAndParadoxRTasksMakeTheirArchives) {
    // Taken before the run, to build the expected year and month in the flat archive's name.
    const LocalTime now = Now();
    // The second task uses lower-case type and command words, a quoted destination, and a quoted
    // catalog with a trailing slash. The OK line echoes that catalog exactly as written, quotes
    // included.
    const std::string ini = "[PLOCHA]\n"
                            "NAME=Záloha bez podsložek\n"
                            "TYPE=PARADOX\n"
                            "SQL=BACKUP DATA " +
                            dest +
                            "\n"
                            "CATALOG0=" +
                            data +
                            "\n"
                            "[STROM]\n"
                            "NAME=Záloha se stromem\n"
                            "TYPE=paradox_r\n"
                            "SQL=backup shared \"" +
                            dest +
                            "\" zip\n"
                            "CATALOG0=\"" +
                            data + "/\"\n";
    const std::string log = Run(ini);
    EXPECT_EQ(log, "<T>: Konfigurace načtena z \"" + (tmp / "vykonar.ini") +
                       "\"\r\n"
                       "<T>: Zpracování spuštěno\r\n" +
                       OkLine("Záloha bez podsložek", data) + OkLine("Záloha se stromem", "\"" + data + "/\""));

    // Two digits with a leading zero: month 3 gives "03".
    char month[8];
    std::snprintf(month, sizeof month, "%02d", now.month);
    const std::string flat = dest + "/data_" + std::to_string(now.year) + "_" + month + ".FAR";
    // "zip" in the command gives the lower-case extension, as "ZIP" gives ".ZIP" in the COM test.
    const std::string tree = dest + "/SHAREDdata.zip";
    ASSERT_TRUE(fs::exists(flat)) << log;
    ASSERT_TRUE(fs::exists(tree)) << log;
    // Exactly the two archives, with no temporaries beside them.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 2); // nothing else left

    for (const std::string& zip : {flat, tree}) {
        test::ProcessResult t = test::UnzipTest(zip);
        EXPECT_EQ(t.exitCode, 0) << t.out;
    }
    const test::ZipListing flatList = test::ListWithPython(flat);
    // Two entries: both lock files are left out, and the subfolder is not entered without
    // recursion.
    EXPECT_EQ(flatList.size(), 2u);
    EXPECT_EQ(flatList.at(Entry(data + "/SKLAD.DB")).size, 100005u);
    EXPECT_EQ(flatList.at(Entry(data + "/SKLAD.DB")).compressType, 8);
    EXPECT_EQ(flatList.at(Entry(data + "/sklad.px")).size, 5u);

    const test::ZipListing treeList = test::ListWithPython(tree);
    // SKLAD.DB, sklad.px, the folder entry "podzlozka/" and its FAKTURY.DB. x.Lck is left out
    // despite its mixed letter case.
    EXPECT_EQ(treeList.size(), 4u);
    EXPECT_TRUE(treeList.count(Entry(data + "/podzlozka/")));
    EXPECT_EQ(treeList.at(Entry(data + "/podzlozka/FAKTURY.DB")).size, 7u);
    for (const auto& [name, member] : treeList) EXPECT_EQ(name.find(".LCK"), std::string::npos) << name;

    // A third reader, bsdtar, must extract the same bytes.
    test::TempDir out;
    test::ExtractWithBsdtar(tree, out.Path());
    EXPECT_EQ(ReadFile(out.Path() + data + "/SKLAD.DB"), ReadFile(data + "/SKLAD.DB"));
    EXPECT_EQ(ReadFile(out.Path() + data + "/podzlozka/FAKTURY.DB"), "faktury");
}

TEST_F(BackupRun, AFailedBackupKeepsThePreviousArchiveByteForByte) {
    const std::string task = "[R]\nNAME=Report\nTYPE=PARADOX\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=%s\n";
    // Puts the catalog in place of the "%s" in the task text.
    auto ini = [&](const std::string& catalog) {
        std::string s = task;
        return s.replace(s.find("%s"), 2, catalog);
    };
    EXPECT_EQ(Run(ini(data)).find("CHYBA"), std::string::npos);
    const std::string archive = dest + "/REPORT.FAR";
    // A new archive replaces the old one with its permissions.
    fs::permissions(archive, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    WriteFile(data + "/NOVY.DB", "nový");
    EXPECT_EQ(Run(ini(data)).find("CHYBA"), std::string::npos);
    EXPECT_EQ(fs::status(archive).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    // Proves the second run really replaced the archive, since the new file is listed.
    EXPECT_TRUE(test::ListWithPython(archive).count(data.substr(1) + "/NOVY.DB"));
    const std::string previous = ReadFile(archive);
    ASSERT_FALSE(previous.empty());

    // A folder that is not there: the component fails, the archive stays.
    const std::string missing = tmp / "neni";
    std::string log = Run(ini(missing));
    // The error text ends with a space before CR LF.
    EXPECT_NE(log.find("<T>: CHYBA: Akce \"Report\", katalog \"" + missing + "\", Text chyby: Cannot open folder \"" +
                       missing + "\". No such file or directory \r\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(archive), previous);

    // A file swapped for a FIFO between listing and opening fails half-way
    // through the archive, at once (the FIFO has no writer: a blocking open
    // would wait for ever).
    fs::create_directories(tmp / "jina");
    // Two files, and the shim swaps only B.DB for a FIFO.
    WriteFile(tmp / "jina/A.DB", std::string(300000, 'a'));
    WriteFile(tmp / "jina/B.DB", "b");
    SwapForFifo("B.DB");
    log = Run(ini(tmp / "jina"));
    EXPECT_NE(log.find("Text chyby: Cannot read file \"" + (tmp / "jina/B.DB") +
                       "\". The file changed while it was being archived \r\n"),
              std::string::npos)
        << log;
    // Without this check a pass could come from a run where no swap took place.
    EXPECT_TRUE(fs::is_fifo(tmp / "jina/B.DB")); // the swap did happen
    EXPECT_EQ(ReadFile(archive), previous);
    // The archive alone: the failed run left no temporary behind.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1); // no partial file
}

TEST_F(BackupRun, AnArchiveDamagedBeforeItIsVerifiedNeverReplacesTheOldOne) {
    const std::string ini = "[R]\nNAME=Report\nTYPE=PARADOX\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=" + data + "\n";
    ASSERT_EQ(Run(ini).find("CHYBA"), std::string::npos);
    const std::string archive = dest + "/REPORT.FAR";
    const std::string previous = ReadFile(archive);
    // The new archive is damaged on disk after it was written, when it is
    // opened to be read back.
    WriteFile(data + "/SKLAD.DB", std::string(200000, 'y') + "nový konec");
    // Only the name containing "~REPORT.FAR" is damaged, so the damage hits the temporary and not
    // the existing archive.
    CorruptBeforeVerifying("~REPORT.FAR"); // the temporary, never the archive itself
    const std::string log = Run(ini);
    EXPECT_NE(log.find("<T>: CHYBA: Akce \"Report\", katalog \"" + data + "\", Text chyby: Archive \"" + archive +
                       "\" did not verify: "),
              std::string::npos)
        << log;
    EXPECT_EQ(ReadFile(archive), previous);
    // The damaged temporary is removed.
    EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1); // no temporary left

    // Undamaged, the next run replaces it.
    corrupt.clear();
    // With both cleared, Env passes no preload and no corrupt name.
    preload.clear();
    EXPECT_EQ(Run(ini).find("CHYBA"), std::string::npos);
    // The std::string size counts bytes, so "nový konec" adds 11 because ý takes two bytes in
    // UTF-8, giving 200011.
    EXPECT_EQ(test::ListWithPython(archive).at(Entry(data + "/SKLAD.DB")).size,
              200000u + std::string("nový konec").size());
}

TEST_F(BackupRun, AWindows1250FileNameUnderEveryLocale) {
    const std::string raw = "\xda\xe8ty.db"; // "Účty.db" in Windows-1250
    WriteFile(data + "/" + raw, "účty");
    WriteFile(data + "/Čísla.db", "čísla");
    const std::string locales = tmp / "locales";
    fs::create_directories(locales);
    // Builds cs_CZ.UTF-8 into the temporary folder. Only that locale gets LOCPATH pointing there.
    test::ProcessResult made =
        test::RunProcess({"/usr/bin/localedef", "-i", "cs_CZ", "-f", "UTF-8", locales + "/cs_CZ.UTF-8"});
    ASSERT_EQ(made.exitCode, 0) << "localedef (package locales): " << made.err;
    const std::string ini = "[R]\nNAME=Report\nTYPE=PARADOX_R\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=" + data + "\n";
    const std::string archive = dest + "/REPORT.FAR";
    // The same archive is rebuilt under each locale, including plain C, and must come out the same
    // way each time.
    for (const char* loc : {"C.UTF-8", "cs_CZ.UTF-8", "C"}) {
        SCOPED_TRACE(loc);
        locale = loc;
        locpath = locale == "cs_CZ.UTF-8" ? locales : "";
        // The whole log of the run must be just the two opening lines and the one OK line.
        EXPECT_EQ(Run(ini), OkLine("Report", data)
                                .insert(0, "<T>: Konfigurace načtena z \"" + (tmp / "vykonar.ini") +
                                               "\"\r\n<T>: Zpracování spuštěno\r\n"));
        const test::ZipListing list = test::ListWithPython(archive);
        const std::string rawEntry = Entry(data + "/" + raw);
        ASSERT_TRUE(list.count(rawEntry));
        // Flag bit 0x800 marks an entry name as UTF-8. The name that is not valid UTF-8 is stored
        // without it, and the valid UTF-8 name below is stored with it.
        EXPECT_EQ(list.at(rawEntry).flagBits & 0x800, 0u); // not UTF-8: no flag
        EXPECT_EQ(list.at(rawEntry).data, "účty");
        ASSERT_TRUE(list.count(Entry(data + "/Čísla.db")));
        EXPECT_NE(list.at(Entry(data + "/Čísla.db")).flagBits & 0x800, 0u);

        test::ProcessResult unzip = test::RunProcess({"/usr/bin/unzip", "-l", archive}, {{"LC_ALL", "C"}});
        EXPECT_EQ(unzip.exitCode, 0) << unzip.err;
        EXPECT_NE(unzip.out.find(rawEntry), std::string::npos) << unzip.out;
        test::ProcessResult bsdtar = test::RunProcess({"/usr/bin/bsdtar", "-tf", archive}, {{"LC_ALL", "C.UTF-8"}});
        EXPECT_EQ(bsdtar.exitCode, 0) << bsdtar.err;
        // Under C.UTF-8, bsdtar prints the name's two non-UTF-8 bytes as octal escapes.
        EXPECT_NE(bsdtar.out.find("\\332\\350ty.db"), std::string::npos) << bsdtar.out;
        test::TempDir out;
        test::ExtractWithBsdtar(archive, out.Path());
        EXPECT_EQ(ReadFile(out.Path() + data + "/" + raw), "účty");
    }
}

TEST_F(BackupRun, LinksAreStoredAsLinks) {
    // A file only root may read, outside the folder, and a link to it that
    // a user could have put into the data folder; and a link to nowhere.
    const std::string secret = tmp / "shadow";
    WriteFile(secret, "root:tajne-heslo");
    // Mode 0600: readable by the owner only.
    fs::permissions(secret, fs::perms::owner_read | fs::perms::owner_write);
    // An absolute link leading out of the data folder, and below it a relative link whose target
    // does not exist.
    fs::create_symlink(secret, data + "/x.db");
    fs::create_symlink("smazany.db", data + "/visici.db");
    const std::string ini = "[R]\nNAME=Report\nTYPE=PARADOX_R\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=" + data + "\n";
    const std::string log = Run(ini);
    EXPECT_NE(log.find(OkLine("Report", data)), std::string::npos) << log;
    const std::string archive = dest + "/REPORT.FAR";
    // The target's content must not be in the archive, only the link.
    EXPECT_EQ(ReadFile(archive).find("tajne-heslo"), std::string::npos);
    const test::ZipListing list = test::ListWithPython(archive);
    for (const auto& [name, text] :
         {std::pair<std::string, std::string>{"x.db", secret}, {"visici.db", "smazany.db"}}) {
        SCOPED_TRACE(name);
        ASSERT_TRUE(list.count(Entry(data + "/" + name)));
        // The entry's Unix mode marks a link, and its data is the link target as written.
        EXPECT_TRUE(S_ISLNK(list.at(Entry(data + "/" + name)).unixMode));
        EXPECT_EQ(list.at(Entry(data + "/" + name)).data, text);
    }
    // unzip restores both as the same links.
    test::TempDir out;
    // unzip, not the Python listing, recreates the links from the archive.
    test::ProcessResult r = test::RunProcess({"/usr/bin/unzip", "-q", archive, "-d", out.Path()});
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_EQ(fs::read_symlink(out.Path() + data + "/x.db").string(), secret);
    EXPECT_EQ(fs::read_symlink(out.Path() + data + "/visici.db").string(), "smazany.db");
}

TEST_F(BackupRun, FifosAndSocketsAreNeverOpened) {
    ASSERT_EQ(::mkfifo((data + "/roura").c_str(), 0600), 0);
    // The socket stays bound and open for the whole run and is closed only afterwards.
    const int sock = test::BindUnixSocket(data + "/sokl");
    ASSERT_GE(sock, 0);
    const std::string ini = "[R]\nNAME=Report\nTYPE=PARADOX_R\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=" + data + "\n";
    const std::string log = Run(ini);
    ::close(sock);
    EXPECT_NE(log.find(OkLine("Report", data)), std::string::npos) << log;
    const test::ZipListing list = test::ListWithPython(dest + "/REPORT.FAR");
    // Neither special file becomes an entry, while regular files are still archived.
    EXPECT_FALSE(list.count(Entry(data + "/roura")));
    EXPECT_FALSE(list.count(Entry(data + "/sokl")));
    EXPECT_TRUE(list.count(Entry(data + "/SKLAD.DB")));
}

TEST_F(BackupRun, ADestinationReachedThroughALinkIntoTheFolder) {
    // The archives go into a folder of the data folder, named through a link
    // from outside: three nights, and no archive ever holds an archive.
    fs::create_directories(data + "/zalohy");
    // The destination is named through this link from outside, so the destination path itself does
    // not show that it lies inside the data folder.
    const std::string viaLink = tmp / "cil";
    fs::create_directory_symlink(data + "/zalohy", viaLink);
    for (const char* kind : {"REPORT", "SHARED"}) {
        SCOPED_TRACE(kind);
        const std::string ini = std::string("[R]\nNAME=Report\nTYPE=PARADOX_R\nSQL=BACKUP ") + kind + " " + viaLink +
                                "\nCATALOG0=" + data + "\n";
        const std::string archive =
            data + "/zalohy/" + (std::string(kind) == "REPORT" ? "REPORT.FAR" : "SHAREDdata.FAR");
        uintmax_t firstSize = 0;
        for (int night = 1; night <= 3; ++night) {
            SCOPED_TRACE(night);
            const std::string log = Run(ini);
            EXPECT_NE(log.find(OkLine("Report", data)), std::string::npos) << log;
            // No entry may be an archive, by its .FAR name or by content starting with "PK", the
            // ZIP signature, on any night.
            for (const auto& [name, member] : test::ListWithPython(archive)) {
                EXPECT_EQ(name.find(".FAR"), std::string::npos) << name;
                EXPECT_NE(member.data.substr(0, 2), "PK") << name;
            }
            if (night == 1)
                firstSize = fs::file_size(archive);
            else
                EXPECT_LT(fs::file_size(archive), firstSize + 1000); // no growth by the data set
        }
        fs::remove(archive); // a file of the folder like any other for the next kind
    }
}

TEST_F(BackupRun, AMissingDestinationIsNamedInTheLog) {
    const std::string missing = tmp / "neni";
    const std::string log =
        Run("[D]\nNAME=Cil\nTYPE=PARADOX\nSQL=BACKUP REPORT " + missing + "\nCATALOG0=" + data + "\n");
    // The path in the error is the destination joined with the archive name.
    EXPECT_NE(log.find("<T>: CHYBA: Akce \"Cil\", katalog \"" + data + "\", Text chyby: Cannot create archive \"" +
                       missing + "/REPORT.FAR\". No such file or directory \r\n"),
              std::string::npos)
        << log;
}

TEST_F(BackupRun, ErrorsReachTheCatalogErrorLine) {
    // Task S splits its command over SQL0 and SQL1, which is a syntax error. Task M is well formed
    // but finds no component.
    const std::string ini = "[S]\nNAME=Syntaxe\nTYPE=PARADOX\nSQL0=BACKUP DATA\nSQL1=" + dest + "\nCATALOG0=" + data +
                            "\n"
                            "[M]\nNAME=Modul\nTYPE=PARADOX\nSQL=BACKUP DATA " +
                            dest + "\nCATALOG0=" + data + "\n";
    // An empty folder given as the component folder, so loading the archive component fails.
    const std::string empty = tmp / "bez-komponenty";
    fs::create_directories(empty);
    const std::string log = Run(ini, {}, empty);
    EXPECT_NE(log.find("<T>: CHYBA: Akce \"Syntaxe\", katalog \"" + data +
                       "\", Text chyby: Chybná syntaxe příkazu pro akci typu PARADOX \r\n"),
              std::string::npos)
        << log;
    EXPECT_NE(
        log.find("<T>: CHYBA: Akce \"Modul\", katalog \"" + data +
                 "\", Text chyby: Class not registered: \"ZNX.Archivace\" (module znx-archivace.so not found in " +
                 empty + ") \r\n"),
        std::string::npos)
        << log;
    // Neither task wrote anything to the destination.
    EXPECT_TRUE(fs::is_empty(dest));
}

TEST_F(BackupRun, TheComponentBesideTheExecutableIsFound) {
    fs::copy_file(fs::path(ZNX_COMPONENT_BUILD_DIR) / "znx-archivace.so", tmp / "znx-archivace.so");
    const std::string ini = "[A]\nNAME=Vedle\nTYPE=PARADOX\nSQL=BACKUP PRG " + dest + "\n";
    // No ZNX_COMPONENT_DIR: the folder of the executable; the catalog comes
    // from the command line and gives the single form.
    const std::string log = Run(ini, {"/C" + data}, "");
    // A catalog from the command line gives the parenthesised form of the OK line.
    EXPECT_NE(log.find("<T>: \"Vedle\" (katalog \"" + data + "\") proběhlo OK\r\n"), std::string::npos) << log;
    // PRG with task section "A" gives the name A_ followed by the current year.
    EXPECT_EQ(test::UnzipTest(dest + "/A_" + std::to_string(Now().year) + ".FAR").exitCode, 0);
}

// An installed tree: bin/vykonar finds ../lib/znx/znx-archivace.so wherever
// the tree lies (here a temporary folder, not the configured prefix).
TEST_F(BackupRun, TheComponentOfAnInstalledTreeIsFoundRelativeToTheExecutable) {
    fs::create_directories(tmp / "tree/bin");
    fs::create_directories(tmp / "tree/lib/znx");
    const std::string exe = test::CopyExecutable(ZNX_VYKONAR_PATH, tmp / "tree/bin");
    fs::copy_file(fs::path(ZNX_COMPONENT_BUILD_DIR) / "znx-archivace.so", tmp / "tree/lib/znx/znx-archivace.so");
    WriteFile(tmp / "tree/bin/vykonar.ini",
              test::Crlf("[A]\nNAME=Strom\nTYPE=PARADOX\nSQL=BACKUP PRG " + dest + "\nCATALOG0=" + data + "\n"));
    // No component folder: the component must be found relative to the copied executable.
    auto env = Env("");
    // Opting in to failure exit codes still gives 0, because the only catalog succeeds.
    env["ZNX_EXIT_CODE"] = "failures";
    const test::ProcessResult r = test::RunProcess({exe}, env, tmp.Path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    // The log is written beside the executable in tree/bin, not in the working folder.
    const std::string log = test::MaskTimestamps(ReadFile(tmp / "tree/bin/vykonar.log"));
    EXPECT_NE(log.find(OkLine("Strom", data)), std::string::npos) << log;
}

// ZNX_EXIT_CODE=failures: exit code 2 when one catalog of a run failed and
// the others went well; without it (or with another value) the run ends
// with 0 as always. The log is the same either way.
TEST_F(BackupRun, AFailedCatalogGivesExitCode2OnlyWhenAskedFor) {
    const std::string missing = tmp / "neni";
    WriteFile(tmp / "vykonar.ini", test::Crlf("[D]\nNAME=Dve\nTYPE=PARADOX\nSQL=BACKUP DATA " + dest +
                                              "\nCATALOG0=" + data + "\nCATALOG1=" + missing + "\n"));
    struct Case {
        std::string value;
        int exitCode;
    };
    // Only the exact lower-case "failures" turns on exit code 2. The empty, upper-case, numeric
    // and singular values all keep 0.
    for (const Case& c : {Case{"", 0}, Case{"failures", 2}, Case{"FAILURES", 0}, Case{"1", 0}, Case{"failure", 0}}) {
        // Each case starts without a log, so the checks below see only that case's run.
        fs::remove(tmp / "vykonar.log");
        auto env = Env(ZNX_COMPONENT_BUILD_DIR);
        env["ZNX_EXIT_CODE"] = c.value;
        const test::ProcessResult r = test::RunProcess({vykonar}, env, tmp.Path());
        EXPECT_EQ(r.exitCode, c.exitCode) << "ZNX_EXIT_CODE=" << c.value << " " << r.err;
        // Neither stdout nor stderr gets anything, whatever the exit code.
        EXPECT_EQ(r.out + r.err, "");
        const std::string log = test::MaskTimestamps(ReadFile(tmp / "vykonar.log"));
        EXPECT_NE(log.find(OkLine("Dve", data)), std::string::npos) << log;
        EXPECT_NE(log.find("<T>: CHYBA: Akce \"Dve\", katalog \"" + missing + "\""), std::string::npos) << log;
    }
    // Every catalog well: 0 also with the opt-in.
    WriteFile(tmp / "vykonar.ini",
              test::Crlf("[D]\nNAME=Jedna\nTYPE=PARADOX\nSQL=BACKUP DATA " + dest + "\nCATALOG0=" + data + "\n"));
    auto env = Env(ZNX_COMPONENT_BUILD_DIR);
    env["ZNX_EXIT_CODE"] = "failures";
    // With every catalog succeeding, opting in still exits with 0.
    EXPECT_EQ(test::RunProcess({vykonar}, env, tmp.Path()).exitCode, 0);
}

// A request for help or the version runs nothing: the log and the archives
// of an earlier run stay as they were, byte for byte and with their times.
TEST_F(BackupRun, HelpAndVersionLeaveTheLogAndTheArchivesUntouched) {
    const std::string ini = "[D]\nNAME=Data\nTYPE=PARADOX\nSQL=BACKUP REPORT " + dest + "\nCATALOG0=" + data + "\n";
    Run(ini);
    const std::string archive = dest + "/REPORT.FAR";
    ASSERT_TRUE(fs::exists(archive));
    const std::string logBefore = ReadFile(tmp / "vykonar.log");
    const std::string archiveBefore = ReadFile(archive);
    // The write times are recorded too, so even rewriting the same bytes would be caught.
    const auto archiveTime = fs::last_write_time(archive);
    const auto logTime = fs::last_write_time(tmp / "vykonar.log");
    for (const char* arg : {"--help", "/?", "-h", "--version"}) {
        // "/AD" stands before the request, so the request also has to win over that argument.
        const test::ProcessResult r = test::RunProcess({vykonar, "/AD", arg}, Env(ZNX_COMPONENT_BUILD_DIR), tmp.Path());
        EXPECT_EQ(r.exitCode, 0) << arg;
        EXPECT_NE(r.out, "") << arg;
        EXPECT_EQ(ReadFile(tmp / "vykonar.log"), logBefore) << arg;
        EXPECT_EQ(fs::last_write_time(tmp / "vykonar.log"), logTime) << arg;
        EXPECT_EQ(ReadFile(archive), archiveBefore) << arg;
        EXPECT_EQ(fs::last_write_time(archive), archiveTime) << arg;
        // The archive stays the only file in the destination.
        EXPECT_EQ(std::distance(fs::directory_iterator(dest), fs::directory_iterator()), 1) << arg;
    }
}

} // namespace
} // namespace znx
