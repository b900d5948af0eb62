// The archiver component's class: real archives, checked with readers that
// share no code with it.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <clocale>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>

#include "archiver/Archivace.h"
#include "platform/error.h"
#include "platform/files.h"
#include "tests/archiver/ZipCheck.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;
using test::WriteFile;

// ---- masks and short names --------------------------------------------------

TEST(MatchesMask, WildcardsWithoutRegardToCase) {
    struct Case {
        const char* name;
        const char* mask;
        bool match;
    };
    // The expectations fix the rules: "*" also matches the empty name, "*.*" matches names with no
    // dot such as README, "data.*" matches "data" itself, "?" stands for exactly one letter even a
    // two-byte one ("ač" ~ "A?"), and case folding reaches non-ASCII letters ("ŘEPA" ~ "řepa").
    const Case cases[] = {
        {"paradox.lck", "*.LCK", true},
        {"PDOXUSRS.LCK", "*.lck", true},
        {"x.Lck", "*.LCK", true},
        {"x.lckx", "*.LCK", false},
        {"lck", "*.LCK", false},
        {"a.lck.db", "*.LCK", false},
        {"DATA.DB", "*.*", true},
        {"README", "*.*", true},
        {".profile", "*.*", true},
        {"data", "data.*", true},
        {"data.db", "data.*", true},
        {"datax", "data.*", false},
        {"a.b.c", "*.c", true},
        {"abc", "a?c", true},
        {"ac", "a?c", false},
        {"ač", "A?", true},
        {"Čísla.db", "č*.DB", true},
        {"ŘEPA", "řepa", true},
        {"abc", "*", true},
        {"", "*", true},
        {"abc", "a*b*c*", true},
        {"axxbyyc", "a*b*c", true},
        {"axxbyy", "a*b*c", false},
        {"x.db", "x.d?", true},
    };
    for (const Case& c : cases) EXPECT_EQ(MatchesMask(c.name, c.mask), c.match) << c.name << " ~ " << c.mask;
}

TEST(ShortName83, FitsOrIsNumbered) {
    // One set of taken short names is shared by every call, so each expectation depends on the
    // earlier ones: the second SKLAD.DB gets ~1 because the first took SKLAD.DB, and the second
    // long name gets ~2.
    std::set<std::string> used;
    EXPECT_EQ(ShortName83("sklad.db", used), "SKLAD.DB");
    EXPECT_EQ(ShortName83("SKLAD.DB", used), "SKLAD~1.DB"); // the short form is taken
    // In the expected names each non-ASCII letter becomes one underscore, the stem is cut to at
    // most six characters before the ~ number, and the extension to three.
    EXPECT_EQ(ShortName83("Účetnictví 2024.data", used), "__ETNI~1.DAT");
    EXPECT_EQ(ShortName83("dlouhe jmeno.txt", used), "DLOUHE~1.TXT");
    EXPECT_EQ(ShortName83("dlouhe jmeno 2.txt", used), "DLOUHE~2.TXT");
    // Dots other than the last are dropped ("a.b.c" gives AB~1.C) and a leading dot leaves a name
    // with no extension; README already fits, so it keeps its form.
    EXPECT_EQ(ShortName83("a.b.c", used), "AB~1.C");
    EXPECT_EQ(ShortName83(".profile", used), "PROFIL~1");
    EXPECT_EQ(ShortName83("README", used), "README");
}

// ---- archives ---------------------------------------------------------------

class ArchivaceTest : public ::testing::Test {
protected:
    ArchivaceTest() {
        // Each test gets a fresh tree: a large compressible file, lock files in three letter cases
        // for the default exclude mask, an empty file with a non-ASCII name, an empty folder and
        // two levels of subfolders.
        data = tmp / "data";
        fs::create_directories(data + "/sub/deeper");
        fs::create_directories(data + "/empty");
        WriteFile(data + "/SKLAD.DB", Pattern(200000));
        WriteFile(data + "/sklad.px", "index");
        WriteFile(data + "/paradox.lck", "lock");
        WriteFile(data + "/PDOXUSRS.LCK", "lock");
        WriteFile(data + "/prázdný.txt", "");
        WriteFile(data + "/sub/FAKTURY.DB", "faktury");
        WriteFile(data + "/sub/x.Lck", "lock");
        WriteFile(data + "/sub/deeper/Čísla.db", "čísla");
    }

    static std::string Pattern(size_t n) {
        std::string s;
        s.reserve(n);
        // A deterministic, irregular text that deflate shrinks well, so tests recompute it to
        // compare extracted data; the modulus 19 equals the length of the character string, so the
        // index never reaches its terminating zero.
        for (size_t i = 0; i < n; ++i) s += static_cast<char>("0123456789;ABCDEF\r\n"[(i * 7 + i / 13) % 19]);
        return s;
    }

    struct Settings {
        // A test passing {} gets these: full paths, no subfolders and *.LCK excluded.
        bool strip = false, fullPath = true, format83 = false, recurse = false;
        std::vector<std::string> excludes{"*.LCK"};
    };

    // The ten operations as the runner makes them.
    void Make(const std::string& zip, const std::string& mask, const Settings& s) {
        TArchivace a;
        a.InitParams();
        // SetArchiveFile writes the full path back into its argument, as CallsOutOfOrder shows, so
        // a copy keeps zip unchanged.
        std::string file = zip;
        a.SetArchiveFile(file);
        a.AddMask(mask);
        for (const std::string& e : s.excludes) a.AddExcludeMask(e);
        a.SetStripPath(s.strip);
        a.SetStoreFullPath(s.fullPath);
        a.SetFormat83(s.format83);
        a.SetRecurseSubDirs(s.recurse);
        a.AddToArchive();
        // Close is what puts the archive in place; until then an older file at the destination
        // stays as it was.
        a.Close();
    }

    std::set<std::string> Names(const std::string& zip) {
        std::set<std::string> names;
        // Only the entry names are kept from the independent reader's listing.
        for (const auto& [name, member] : test::ListWithPython(zip)) names.insert(name);
        return names;
    }

    // Full-path entries are the absolute path without its leading slash, so "/t/data/SKLAD.DB" is
    // stored as "t/data/SKLAD.DB".
    std::string Entry(const std::string& path) const { return path.substr(1); }

    std::vector<std::string> FilesIn(const std::string& folder) {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
        // Directory iteration order is unspecified, so the names are sorted before comparison.
        std::sort(names.begin(), names.end());
        return names;
    }

    test::TempDir tmp;
    std::string data;
};

TEST_F(ArchivaceTest, FolderWithFullPathsWithoutLockFiles) {
    const std::string zip = tmp / "out.FAR";
    // With the defaults only the three top-level files that are not lock files go in; sub and
    // empty are not entered.
    Make(zip, data + "/*.*", {});

    test::ProcessResult t = test::UnzipTest(zip);
    EXPECT_EQ(t.exitCode, 0) << t.out;
    const test::ZipListing list = test::ListWithPython(zip);
    EXPECT_EQ(list.size(), 3u);
    EXPECT_EQ(list.at(Entry(data + "/SKLAD.DB")).size, 200000u);
    EXPECT_EQ(list.at(Entry(data + "/SKLAD.DB")).compressType, 8); // deflate
    EXPECT_EQ(list.at(Entry(data + "/sklad.px")).size, 5u);
    EXPECT_EQ(list.at(Entry(data + "/prázdný.txt")).size, 0u);
    EXPECT_NE(list.at(Entry(data + "/prázdný.txt")).flagBits & 0x800u, 0u); // the name is marked UTF-8
    // Less than a quarter of the raw 200000 bytes shows the Pattern file was compressed, not
    // stored.
    EXPECT_LT(fs::file_size(zip), 200000u / 4);

    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    // Extraction recreates the absolute path under out, hence out.Path() + data.
    EXPECT_EQ(ReadFile(out.Path() + data + "/SKLAD.DB"), ReadFile(data + "/SKLAD.DB"));
    EXPECT_EQ(ReadFile(out.Path() + data + "/sklad.px"), "index");
    EXPECT_FALSE(fs::exists(out.Path() + data + "/paradox.lck"));
    EXPECT_FALSE(fs::exists(out.Path() + data + "/sub"));
}

TEST_F(ArchivaceTest, SubFoldersWhenAskedFor) {
    const std::string zip = tmp / "tree.zip";
    Settings s;
    s.recurse = true;
    // With subfolders, folders get entries of their own ending in "/", the empty one included, and
    // sub/x.Lck stays excluded.
    Make(zip, data + "/*.*", s);
    EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
    EXPECT_EQ(Names(zip),
              (std::set<std::string>{Entry(data + "/SKLAD.DB"), Entry(data + "/sklad.px"), Entry(data + "/prázdný.txt"),
                                     Entry(data + "/empty/"), Entry(data + "/sub/"), Entry(data + "/sub/FAKTURY.DB"),
                                     Entry(data + "/sub/deeper/"), Entry(data + "/sub/deeper/Čísla.db")}));
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    EXPECT_EQ(ReadFile(out.Path() + data + "/sub/deeper/Čísla.db"), "čísla");
    EXPECT_TRUE(fs::is_directory(out.Path() + data + "/empty"));
}

TEST_F(ArchivaceTest, EntryNamesBySettings) {
    struct Case {
        const char* label;
        Settings settings;
        std::string mask;
        std::set<std::string> names;
    };
    Settings strip;
    strip.strip = true;
    strip.recurse = true;
    Settings relative;
    relative.fullPath = false;
    relative.recurse = true;
    Settings short83;
    short83.format83 = true;
    short83.fullPath = false;
    short83.recurse = true;
    Settings onlyDb;
    onlyDb.fullPath = false;
    // strip drops folders altogether, folder entries included; 8.3 renames every level and
    // upper-cases names that already fit; the "mask" case stores only SKLAD.DB because the mask
    // ignores case and, without subfolders, sub/FAKTURY.DB is never reached.
    const Case cases[] = {
        {"strip", strip, data + "/*.*", {"SKLAD.DB", "sklad.px", "prázdný.txt", "FAKTURY.DB", "Čísla.db"}},
        {"relative",
         relative,
         data + "/*.*",
         {"SKLAD.DB", "sklad.px", "prázdný.txt", "empty/", "sub/", "sub/FAKTURY.DB", "sub/deeper/",
          "sub/deeper/Čísla.db"}},
        {"8.3",
         short83,
         data + "/*.*",
         {"SKLAD.DB", "SKLAD.PX", "PR_ZDN~1.TXT", "EMPTY/", "SUB/", "SUB/FAKTURY.DB", "SUB/DEEPER/",
          "SUB/DEEPER/__SLA~1.DB"}},
        {"mask", onlyDb, data + "/*.db", {"SKLAD.DB"}},
        // ".." in the folder of the mask never reaches an entry
        {"dots", Settings{}, data + "/sub/../*.px", {Entry(data + "/sklad.px")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string zip = tmp / (std::string(c.label) + ".zip");
        Make(zip, c.mask, c.settings);
        EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
        EXPECT_EQ(Names(zip), c.names);
        // Every stored name is checked for "..", not only the expected ones.
        for (const std::string& n : Names(zip)) EXPECT_EQ(n.find(".."), std::string::npos) << n;
    }
}

TEST_F(ArchivaceTest, RelativeMaskFolderIsTakenFromTheCurrentFolder) {
    const fs::path before = fs::current_path();
    // Both the archive name and the mask are relative to the changed folder; the expected entry
    // shows the mask's folder turned into a full path.
    fs::current_path(tmp.Path());
    const std::string zip = tmp / "rel.zip";
    Make("rel.zip", "data/sub/*.*", {});
    fs::current_path(before);
    EXPECT_EQ(Names(zip), (std::set<std::string>{Entry(data + "/sub/FAKTURY.DB")}));
}

TEST_F(ArchivaceTest, ModificationTimesAndSizesAreKept) {
    const std::string file = data + "/SKLAD.DB";
    // utimensat takes the access time first and the modification time second; only the second is
    // expected back after extraction.
    struct timespec times[2] = {{1000000000, 0}, {981173106, 0}}; // 2001-02-03 04:05:06 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);
    const std::string zip = tmp / "times.zip";
    Make(zip, data + "/*.DB", {});
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    struct stat st;
    ASSERT_EQ(::stat((out.Path() + file).c_str(), &st), 0);
    EXPECT_EQ(st.st_mtime, 981173106);
    EXPECT_EQ(st.st_size, 200000);
}

TEST_F(ArchivaceTest, FilesLargerThanABlockAreStreamedWhole) {
    // Sizes around the block size, and a file of several blocks with an odd end.
    const size_t sizes[] = {TArchivace::BlockSize - 1, TArchivace::BlockSize, TArchivace::BlockSize + 1,
                            5 * TArchivace::BlockSize + 12345};
    fs::create_directories(tmp / "blocks");
    for (size_t n : sizes) WriteFile(tmp / ("blocks/f" + std::to_string(n)), Pattern(n));
    // and one incompressible file
    std::string noise(3 * TArchivace::BlockSize + 7, '\0');
    // Xorshift bytes that deflate cannot shrink, so the path where packed data is no smaller than
    // the input is exercised too.
    uint64_t x = 88172645463325252ull;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    WriteFile(tmp / "blocks/noise.bin", noise);
    const std::string zip = tmp / "blocks.zip";
    Make(zip, tmp / "blocks/*.*", {});
    EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    for (size_t n : sizes)
        EXPECT_EQ(ReadFile(out.Path() + tmp.Path() + "/blocks/f" + std::to_string(n)), Pattern(n)) << n;
    EXPECT_EQ(ReadFile(out.Path() + tmp.Path() + "/blocks/noise.bin"), noise);
}

TEST_F(ArchivaceTest, AFileOverFourGibibytesGetsZip64Sizes) {
    // A sparse file: large on paper, quick to read, and it packs small.
    fs::create_directories(tmp / "big");
    // Just over 2^32 bytes, so the size does not fit a 32-bit field and needs the ZIP64 form.
    const uint64_t size = (uint64_t{1} << 32) + 12345;
    {
        const int fd = ::open((tmp / "big/VELKA.DB").c_str(), O_WRONLY | O_CREAT, 0644);
        ASSERT_GE(fd, 0);
        // Extending to size - 4 and writing the last four bytes gives exactly size bytes, of which
        // only the tail holds written data.
        ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size - 4)), 0);
        ASSERT_EQ(::pwrite(fd, "tail", 4, static_cast<off_t>(size - 4)), 4);
        ::close(fd);
    }
    WriteFile(tmp / "big/small.txt", "small");
    const std::string zip = tmp / "big.zip";
    Make(zip, tmp / "big/*.*", {});
    // The sizes as other readers see them (the data itself is not unpacked:
    // that would take longer than making it).
    const test::ZipListing list = test::ListWithPython(zip, false);
    EXPECT_EQ(list.at(Entry(tmp / "big/VELKA.DB")).size, size);
    EXPECT_EQ(list.at(Entry(tmp / "big/small.txt")).size, 5u);
    test::ProcessResult l = test::RunProcess({"/usr/bin/unzip", "-l", zip});
    EXPECT_EQ(l.exitCode, 0) << l.out << l.err;
    // A second, separate reader must also report the full size.
    EXPECT_NE(l.out.find(std::to_string(size)), std::string::npos) << l.out;
    // Under 64 MiB shows the long zero run was compressed, not stored.
    EXPECT_LT(fs::file_size(zip), 64u << 20);
}

TEST_F(ArchivaceTest, EmptyFolderGivesAnEmptyArchive) {
    const std::string zip = tmp / "empty.zip";
    Make(zip, data + "/empty/*.*", {});
    EXPECT_TRUE(test::ListWithPython(zip).empty());
    EXPECT_EQ(fs::file_size(zip), 22u); // the end record only
}

TEST_F(ArchivaceTest, LinksPipesSocketsAndTheArchiveItself) {
    // Links inside the folder are stored as links, whatever they point to:
    // a file in the folder, a file outside, nothing, a folder (a circle).
    WriteFile(tmp / "venku.txt", "outside the folder");
    fs::create_symlink(data + "/sklad.px", data + "/odkaz.px");
    fs::create_symlink(tmp / "venku.txt", data + "/ven.db");
    fs::create_symlink("nikam", data + "/visici.db");
    fs::create_directory_symlink(data, data + "/sub/kruh");
    ASSERT_EQ(::mkfifo((data + "/roura").c_str(), 0600), 0);
    // The socket at sokl and the pipe roura must both be left out of the archive.
    const int sock = test::BindUnixSocket(data + "/sokl");
    ASSERT_GE(sock, 0);
    // The archive lies in the folder it packs, and an older one is there,
    // reached also through a link.
    const std::string zip = data + "/self.zip";
    // The destination already exists inside the packed folder, holding an older file to be
    // replaced.
    WriteFile(zip, "older archive");
    fs::create_symlink(zip, data + "/self-link.zip");
    Settings s;
    s.recurse = true;
    // Subfolders are on, so the link sub/kruh, which points back at data, is met during the walk.
    Make(zip, data + "/*.*", s);
    ::close(sock);

    const test::ZipListing list = test::ListWithPython(zip);
    struct {
        std::string name, text;
    } links[] = {{"odkaz.px", data + "/sklad.px"},
                 {"ven.db", tmp / "venku.txt"},
                 {"visici.db", "nikam"},
                 {"sub/kruh", data},
                 {"self-link.zip", zip}};
    for (const auto& l : links) {
        SCOPED_TRACE(l.name);
        // ASSERT first, since at() would throw on a missing entry.
        ASSERT_TRUE(list.count(Entry(data + "/" + l.name)));
        const test::ZipMember& m = list.at(Entry(data + "/" + l.name));
        EXPECT_TRUE(S_ISLNK(m.unixMode)) << std::oct << m.unixMode;
        // A link entry's data is its target text, not the content of the file it points to.
        EXPECT_EQ(m.data, l.text);
    }
    for (const auto& [name, member] : list)
        EXPECT_EQ(member.data.find("outside the folder"), std::string::npos) << name;
    // The circular link is not entered as a folder.
    EXPECT_FALSE(list.count(Entry(data + "/sub/kruh/")));
    EXPECT_FALSE(list.count(Entry(data + "/roura")));
    EXPECT_FALSE(list.count(Entry(data + "/sokl")));
    // The archive being written is not packed into itself.
    EXPECT_FALSE(list.count(Entry(zip)));
    EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);

    // They restore as the same links.
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    for (const auto& l : links)
        EXPECT_EQ(fs::read_symlink(out.Path() + data + "/" + l.name).string(), l.text) << l.name;
}

TEST_F(ArchivaceTest, NamesAreStoredAsTheirBytes) {
    // A Windows-1250 name copied from a Windows share, a UTF-8 one, a plain one:
    // whatever the process's locale, UTF-8 names carry the flag, others their bytes.
    fs::create_directories(tmp / "jmena");
    const std::string names[] = {"\xda\xe8ty.db", "\xc8\xed\x9aLA.DB", "\xc4\x8d\xc3\xadsla.db",
                                 "plain.db",      "bad\xc3(.db",       "\xed\xa0\x80.db"};
    for (const std::string& n : names) WriteFile(tmp / ("jmena/" + n), "content of " + n);
    const char* locales[] = {"C", "C.UTF-8"};
    for (const char* locale : locales) {
        SCOPED_TRACE(locale);
        // The current locale name is copied because the pointer setlocale returns may be
        // overwritten by the next call.
        const std::string before = ::setlocale(LC_ALL, nullptr);
        ASSERT_NE(::setlocale(LC_ALL, locale), nullptr);
        const std::string zip = tmp / (std::string("names-") + locale + ".zip");
        Settings s;
        s.fullPath = false;
        Make(zip, tmp / "jmena/*.*", s);
        ::setlocale(LC_ALL, before.c_str());
        const test::ZipListing list = test::ListWithPython(zip);
        ASSERT_EQ(list.size(), std::size(names));
        for (const std::string& n : names) {
            SCOPED_TRACE(n);
            ASSERT_TRUE(list.count(n));
            // Only the third name is expected to carry the UTF-8 flag; the other five are expected
            // without it, in both locales.
            const bool utf8 = n == "\xc4\x8d\xc3\xadsla.db";
            EXPECT_EQ((list.at(n).flagBits & 0x800) != 0, utf8);
            EXPECT_EQ(list.at(n).data, "content of " + n);
        }
        EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
    }
}

TEST_F(ArchivaceTest, TwoFilesUnderOneNameAreAnError) {
    WriteFile(data + "/sub/SKLAD.DB", "other");
    Settings s;
    s.strip = true;
    s.recurse = true;
    try {
        // With strip and subfolders, data/SKLAD.DB and data/sub/SKLAD.DB would share the entry
        // name SKLAD.DB.
        Make(tmp / "dup.zip", data + "/*.*", s);
        ADD_FAILURE() << "no error";
    } catch (const Error& e) {
        // The message must quote the shared entry name and give the full path of the file in sub.
        EXPECT_NE(e.Message().find("\"SKLAD.DB\""), std::string::npos) << e.Message();
        EXPECT_NE(e.Message().find(data + "/sub/SKLAD.DB"), std::string::npos) << e.Message();
    }
    EXPECT_FALSE(fs::exists(tmp / "dup.zip"));
    EXPECT_EQ(FilesIn(tmp.Path()), std::vector<std::string>{"data"}); // no temporary file left

    // The same file through two masks goes in once.
    TArchivace a;
    std::string file = tmp / "twice.zip";
    a.SetArchiveFile(file);
    a.AddMask(data + "/*.px");
    // SKLAD.DB matches only "sklad.*", as the mask ignores case; sklad.px matches both masks and
    // is expected once.
    a.AddMask(data + "/sklad.*");
    a.SetStoreFullPath(true);
    a.AddToArchive();
    a.Close();
    EXPECT_EQ(Names(file), (std::set<std::string>{Entry(data + "/SKLAD.DB"), Entry(data + "/sklad.px")}));
}

// Runs the body in a child process after the set-up (which returns false
// when it cannot be done); returns the message of the Error the body raised
// ("" when none).
std::string InChild(const std::function<bool()>& setUp, const std::function<void()>& body) {
    int fds[2];
    // The child's message comes back through the pipe, since an exception cannot cross the process
    // boundary.
    if (::pipe(fds) != 0) return "pipe failed";
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::string message;
        // The set-up runs in the child, so limits and user changes never reach the test process.
        if (!setUp())
            message = "the set-up failed";
        else
            try {
                body();
            } catch (const std::exception& e) {
                message = e.what();
            }
        // Nothing is written when the body succeeds, so an empty result means no error.
        if (!message.empty() && ::write(fds[1], message.data(), message.size()) < 0) _exit(2);
        // _exit skips destructors and atexit handlers, so the child does not run cleanup for the
        // copies of the fixture and test state it inherited from fork.
        _exit(0);
    }
    ::close(fds[1]);
    // The parent closed its own write end, so read returns 0 once the child's end closes at exit.
    std::string out;
    char buf[512];
    ssize_t n;
    while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out.append(buf, static_cast<size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    return out;
}

// As the unprivileged user "nobody" (root reads and writes everything).
std::string AsNobody(const std::function<void()>& body) {
    // The group is changed first, since after setuid to an unprivileged user setgid would be
    // refused; without root the set-up fails and its message fails the expectation.
    return InChild([] { return ::setgid(65534) == 0 && ::setuid(65534) == 0; }, body);
}

TEST_F(ArchivaceTest, ErrorsNameThePathAndTheReason) {
    auto failure = [&](const std::string& zip, const std::string& mask) {
        try {
            Make(zip, mask, {});
        } catch (const Error& e) {
            return e.Message();
        }
        return std::string("no error");
    };
    // Messages take the form: what could not be done, the quoted path, a period, then the system's
    // reason text.
    EXPECT_EQ(failure(tmp / "a.zip", tmp / "neni/*.*"),
              "Cannot open folder \"" + (tmp / "neni") + "\". No such file or directory");
    EXPECT_EQ(failure(tmp / "neni/a.zip", data + "/*.*"),
              "Cannot create archive \"" + (tmp / "neni/a.zip") + "\". No such file or directory");
    // A path through a regular file fails with ENOTDIR, and an existing folder as the destination
    // with EISDIR.
    EXPECT_EQ(failure(data + "/sklad.px/a.zip", data + "/*.*"),
              "Cannot create archive \"" + (data + "/sklad.px/a.zip") + "\". Not a directory");
    EXPECT_EQ(failure(data + "/sub", data + "/*.*"),
              "Cannot create archive \"" + (data + "/sub") + "\". Is a directory");

    // Unreadable files and an unwritable destination, as a user who is
    // refused (root reads and writes everything).
    fs::permissions(tmp.Path(), fs::perms::all);
    // Everyone may enter tmp and data, so the unprivileged user reaches the file and folders under
    // test.
    fs::permissions(data, fs::perms::all);
    fs::create_directories(tmp / "ro");
    // ro can be read and entered by others, but only its owner can create files in it.
    fs::permissions(tmp / "ro", fs::perms::owner_all | fs::perms::group_read | fs::perms::others_read |
                                    fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(data + "/SKLAD.DB", fs::perms::owner_read | fs::perms::owner_write);
    // Make runs as the unprivileged user in a child, which returns the Error's message.
    const std::string unreadable = AsNobody([&] { Make(tmp / "n.zip", data + "/*.*", {}); });
    EXPECT_EQ(unreadable, "Cannot open file \"" + (data + "/SKLAD.DB") + "\". Permission denied");
    // Restores access so the second run fails only at the destination.
    fs::permissions(data + "/SKLAD.DB", fs::perms::all);
    const std::string unwritable = AsNobody([&] { Make(tmp / "ro/n.zip", data + "/*.*", {}); });
    EXPECT_EQ(unwritable, "Cannot create archive \"" + (tmp / "ro/n.zip") + "\". Permission denied");
    EXPECT_FALSE(fs::exists(tmp / "n.zip"));
    // No archive or temporary file is left in ro after the refused create.
    EXPECT_TRUE(fs::is_empty(tmp / "ro"));
}

TEST_F(ArchivaceTest, AWriteThatFailsHalfWayLeavesNothingBehind) {
    // The file size limit stands in for a full disk: writes past it fail.
    std::string noise(1 << 20, '\0');
    uint64_t x = 0x9E3779B97F4A7C15ull;
    for (char& c : noise) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    WriteFile(data + "/NOISE.BIN", noise);
    const std::string zip = tmp / "full.zip";
    WriteFile(zip, "older archive");
    const std::string message = InChild(
        [] {
            struct rlimit limit {
                256 * 1024, 256 * 1024
            };
            // With SIGXFSZ ignored, a write beyond the limit fails with EFBIG instead of the
            // signal ending the child.
            return ::signal(SIGXFSZ, SIG_IGN) != SIG_ERR && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
        },
        [&] { Make(zip, data + "/*.*", {}); });
    // rfind at position 0 checks that the message starts with the prefix.
    EXPECT_EQ(message.rfind("Cannot write archive \"" + zip + "\". ", 0), 0u) << message;
    EXPECT_NE(message.find(SysErrorMessage(EFBIG)), std::string::npos) << message;
    // The older archive is unchanged and no temporary file is left beside it.
    EXPECT_EQ(ReadFile(zip), "older archive");
    EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"data", "full.zip"}));
}

TEST_F(ArchivaceTest, AnOlderArchiveStaysUntilTheNewOneIsClosed) {
    const std::string zip = tmp / "REPORT.FAR";
    // The length 17 is given explicitly so the bytes after the embedded zero stay in the string.
    const std::string older("older archive \0\x01\xfe", 17);
    WriteFile(zip, older);

    // A failure on the way leaves the older archive as it was, and no other file.
    WriteFile(data + "/sub/SKLAD.DB", "the same name without paths");
    Settings twice;
    twice.strip = true;
    twice.recurse = true;
    // Fails on the duplicate entry name, as in TwoFilesUnderOneNameAreAnError.
    EXPECT_THROW(Make(zip, data + "/*.*", twice), Error);
    EXPECT_EQ(ReadFile(zip), older);
    EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"REPORT.FAR", "data"}));

    // Released before Close: abandoned, the older archive stays.
    {
        TArchivace a;
        std::string file = zip;
        a.SetArchiveFile(file);
        a.AddMask(data + "/*.*");
        a.AddToArchive();
        // After AddToArchive but before Close, the older archive is still in place.
        EXPECT_EQ(ReadFile(zip), older);
    }
    // The destructor runs without Close and leaves no partial archive or temporary file.
    EXPECT_EQ(ReadFile(zip), older);
    EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"REPORT.FAR", "data"}));

    // Closed: replaced, with the older archive's permissions.
    fs::permissions(zip, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    Make(zip, data + "/*.*", {});
    EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
    // The new archive takes the older file's permissions rather than those a newly created file
    // would get.
    EXPECT_EQ(fs::status(zip).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    EXPECT_EQ(FilesIn(tmp.Path()), (std::vector<std::string>{"REPORT.FAR", "data"}));
}

TEST_F(ArchivaceTest, CallsOutOfOrder) {
    TArchivace a;
    EXPECT_THROW(a.AddToArchive(), Error); // no mask
    a.AddMask(data + "/*.*");
    EXPECT_THROW(a.AddToArchive(), Error); // no archive file
    EXPECT_THROW(a.Close(), Error);        // the failed AddToArchive made nothing
    a.InitParams();
    EXPECT_NO_THROW(a.Close()); // nothing to close
    std::string file = "rel.zip";
    a.SetArchiveFile(file);
    // The relative name is resolved against the current folder and written back into the string.
    EXPECT_EQ(file, (fs::current_path() / "rel.zip").string()); // the full path is left in the argument
}

} // namespace
} // namespace znx
