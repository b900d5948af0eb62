// The atomic file (platform/files.h) on the real file system: links, owners,
// modes, killed writers, writers at the same time, the in-place rewrite.
#include <gtest/gtest.h>
#ifdef _WIN32
#include <windows.h>
#undef DeleteFile
#else
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using znx::test::TempDir;
namespace fs = std::filesystem;

namespace {

// The names in the folder that are temporaries of the atomic file.
std::vector<std::string> Temporaries(const std::string& dir) {
    std::vector<std::string> out;
    // Only direct entries of the folder are listed, not those in sub-folders, and only names that
    // start with ".~"; rfind with position 0 is a starts-with test.
    for (auto& e : fs::directory_iterator(dir)) {
        const std::string name = e.path().filename().string();
        if (name.rfind(".~", 0) == 0) out.push_back(name);
    }
    return out;
}

} // namespace

// The first block commits, and the target must keep "old" until Commit. The second block writes
// without committing, so leaving the scope alone must remove its temporary and leave the committed
// content as it was.
TEST(AtomicFile, CommitReplacesWholeAndAbandonLeavesTheTargetAlone) {
    TempDir dir;
    const std::string path = dir / "a.ini";
    test::WriteFile(path, "old");
    {
        TAtomicFile file(path);
        file.Write("new ");
        file.Write(std::string("content"));
        // Exactly one temporary exists while the file is open and not yet committed, and it sits
        // in the target's own folder.
        ASSERT_EQ(Temporaries(dir.Path()).size(), 1u);
        const std::string temp = fs::path(file.TemporaryPath()).filename().string();
        // ".~<pid>-<six>~a.ini": whose it is and the target's name and extension.
        EXPECT_EQ(temp.rfind(".~", 0), 0u) << temp;
        EXPECT_EQ(temp.substr(temp.size() - 6), "~a.ini") << temp;
        EXPECT_EQ(test::ReadFile(path), "old"); // not before the commit
        file.Commit();
    }
    EXPECT_EQ(test::ReadFile(path), "new content");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    {
        // No Commit here: destruction alone must abandon the write.
        TAtomicFile file(path);
        file.Write("never put in place");
    }
    EXPECT_EQ(test::ReadFile(path), "new content");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// A folder, and a file under a folder that does not exist, are both refused. The message must
// begin with the path exactly as passed, then ". " and the system's reason, which is not compared.
// No temporary may be left behind.
TEST(AtomicFile, FoldersAndMissingFoldersAreRefusedWithThePathAsPassed) {
    TempDir dir;
    fs::create_directory(dir / "sub");
    for (const std::string& path : {dir / "sub", dir / "missing/a.ini"}) {
        const std::string error = test::ErrorOf([&] { ReplaceWholeFile(path, "x"); });
        EXPECT_EQ(error.rfind("Cannot create file \"" + path + "\". ", 0), 0u) << error;
    }
    // The refused folder itself must be untouched, still a folder.
    EXPECT_TRUE(fs::is_directory(dir / "sub"));
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

#ifndef _WIN32

namespace {

// Wraps stat, or lstat when follow is false. A failing call is recorded as a test failure rather
// than thrown, so st then stays zero-filled. Mode masks with 07777, which keeps the permission,
// set-id and sticky bits and drops the file type.
struct Stat {
    struct stat st {};
    explicit Stat(const std::string& path, bool follow = true) {
        EXPECT_EQ(follow ? ::stat(path.c_str(), &st) : ::lstat(path.c_str(), &st), 0) << path;
    }
    unsigned Mode() const { return st.st_mode & 07777; }
};

// Fixed numeric ids for chown; run as root, chown accepts them whether or not the system has names
// for them.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;
constexpr gid_t kUsers = 100;

// Waits until a temporary in the folder holds data; its path.
std::string WaitForTemporaryWithData(const std::string& dir) {
    // Polls up to 2000 times, 5 ms apart, for a temporary whose size is above zero. An empty
    // result means none appeared, and the caller asserts on that.
    for (int i = 0; i < 2000; ++i) {
        for (const std::string& name : Temporaries(dir)) {
            struct stat st;
            if (::stat((dir + "/" + name).c_str(), &st) == 0 && st.st_size > 0) return dir + "/" + name;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return {};
}

} // namespace

// Every kind of path a replaced file may be reached through: the link stays,
// its final target gets the content.
TEST(AtomicFile, LinksStayLinksAndTheirTargetIsReplaced) {
    // setUp builds the case's files in a fresh folder and returns the path handed to
    // ReplaceWholeFile. target is where the content must land. links must still be links
    // afterwards.
    struct Case {
        const char* name;
        std::function<std::string(const std::string& dir)> setUp; // returns the path written
        const char* target;                                       // below dir
        std::vector<std::string> links;                           // below dir, stay links
    };
    const std::vector<Case> cases = {
        {"plain file",
         [](const std::string& d) {
             test::WriteFile(d + "/t.ini", "old");
             return d + "/t.ini";
         },
         "t.ini",
         {}},
        {"absolute link",
         [](const std::string& d) {
             fs::create_directory(d + "/etc");
             test::WriteFile(d + "/etc/t.ini", "old");
             fs::create_symlink(d + "/etc/t.ini", d + "/link.ini");
             return d + "/link.ini";
         },
         "etc/t.ini",
         {"link.ini"}},
        {"relative link into another folder",
         [](const std::string& d) {
             fs::create_directory(d + "/etc");
             test::WriteFile(d + "/etc/t.ini", "old");
             fs::create_directory(d + "/bin");
             fs::create_symlink("../etc/t.ini", d + "/bin/link.ini");
             return d + "/bin/link.ini";
         },
         "etc/t.ini",
         {"bin/link.ini"}},
        {"chain of two links",
         [](const std::string& d) {
             test::WriteFile(d + "/t.ini", "old");
             fs::create_symlink("t.ini", d + "/one.ini");
             fs::create_symlink(d + "/one.ini", d + "/two.ini");
             return d + "/two.ini";
         },
         "t.ini",
         {"one.ini", "two.ini"}},
        {"dangling link: the file it names is made",
         [](const std::string& d) {
             fs::create_directory(d + "/etc");
             fs::create_symlink("etc/new.ini", d + "/link.ini");
             return d + "/link.ini";
         },
         "etc/new.ini",
         {"link.ini"}},
        {"link through a linked folder",
         [](const std::string& d) {
             fs::create_directory(d + "/real");
             test::WriteFile(d + "/real/t.ini", "old");
             fs::create_directory_symlink("real", d + "/alias");
             return d + "/alias/t.ini";
         },
         "real/t.ini",
         {"alias"}},
    };
    // Each case gets its own TempDir, so links made for one case cannot reach another case's
    // files.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = c.setUp(dir.Path());
        ReplaceWholeFile(path, "new content");
        EXPECT_EQ(test::ReadFile(dir / c.target), "new content");
        // symlink_status does not follow links, so this proves the final target stayed a regular
        // file and was not replaced by a link.
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(dir / c.target)));
        for (const std::string& link : c.links) EXPECT_TRUE(fs::is_symlink(dir / link)) << link;
        // The check is recursive because targets sit in sub-folders such as etc or real, where a
        // temporary could also be left.
        for (auto& e : fs::recursive_directory_iterator(dir.Path()))
            EXPECT_NE(e.path().filename().string().rfind(".~", 0), 0u) << e.path();
    }
}

// a and b name each other, so resolving the link never ends. The whole message is compared: the
// path, then the system's text for too many levels of links. a must stay a link.
TEST(AtomicFile, ALoopOfLinksIsAnError) {
    TempDir dir;
    fs::create_symlink("b", dir / "a");
    fs::create_symlink("a", dir / "b");
    const std::string error = test::ErrorOf([&] { ReplaceWholeFile(dir / "a", "x"); });
    EXPECT_EQ(error, "Cannot create file \"" + (dir / "a") + "\". Too many levels of symbolic links");
    EXPECT_TRUE(fs::is_symlink(dir / "a"));
}

// A FIFO whose name looks like a file's must be refused. It stays a FIFO and no temporary is left.
TEST(AtomicFile, SpecialFilesAreNeverReplaced) {
    TempDir dir;
    const std::string fifo = dir / "pipe.ini";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::string error = test::ErrorOf([&] { ReplaceWholeFile(fifo, "x"); });
    EXPECT_EQ(error.rfind("Cannot create file \"" + fifo + "\". ", 0), 0u) << error;
    EXPECT_TRUE(fs::is_fifo(fifo));
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// Mode and owner of the replaced file, as root with a file of another user;
// a new file gets the mode asked for whatever the umask.
TEST(AtomicFile, ModeAndOwnerAreKeptAndNewFilesGetTheirMode) {
    // Giving files to other users needs root, so without it the test fails at this assertion
    // rather than skipping.
    ASSERT_EQ(::geteuid(), 0u) << "owners can only be given by root";
    struct Case {
        const char* name;
        bool exists;
        uid_t uid;
        gid_t gid;
        mode_t mode;    // of the existing file
        unsigned asked; // NewFileMode
        mode_t umask;
        mode_t expected;
    };
    // The existing file's mode wins over asked, as in the 0600 case, and the set-group-id bit
    // survives. For a new file with kUmaskMode, the umask applies: 0666 & ~027 = 0640. An explicit
    // 0600 ignores the umask, even 000.
    const Case cases[] = {
        {"nobody:nogroup 0640", true, kNobody, kNogroup, 0640, kUmaskMode, 022, 0640},
        {"root:users 0664", true, 0, kUsers, 0664, kUmaskMode, 077, 0664},
        {"0600 stays whatever the caller asks for new files", true, kNobody, kNogroup, 0600, 0644, 022, 0600},
        {"set-group-id bit", true, kNobody, kUsers, 02640, kUmaskMode, 022, 02640},
        {"new hive 0600 under umask 000", false, 0, 0, 0, 0600, 000, 0600},
        {"new file with the umask's mode", false, 0, 0, 0, kUmaskMode, 027, 0640},
        {"new file under umask 000", false, 0, 0, 0, kUmaskMode, 000, 0666},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "f.reg";
        if (c.exists) {
            test::WriteFile(path, "old");
            ASSERT_EQ(::chown(path.c_str(), c.uid, c.gid), 0);
            ASSERT_EQ(::chmod(path.c_str(), c.mode), 0);
        }
        // umask is process-wide; it is set only around the write and restored, so later cases
        // start from the saved value.
        const mode_t saved = ::umask(c.umask);
        {
            TAtomicFile file(path, c.asked);
            // Every case runs as root, so the file must report that it keeps the owner whether or
            // not the target existed.
            EXPECT_TRUE(file.KeepsOwner());
            file.Write("new");
            file.Commit();
        }
        ::umask(saved);
        Stat st(path);
        EXPECT_EQ(st.Mode(), static_cast<unsigned>(c.expected));
        // A new file belongs to the test's root user, uid and gid 0.
        EXPECT_EQ(st.st.st_uid, c.exists ? c.uid : 0u);
        EXPECT_EQ(st.st.st_gid, c.exists ? c.gid : 0u);
        EXPECT_EQ(test::ReadFile(path), "new");
    }
}

// As an ordinary user: a file in a folder the user may not write, a
// group-shared file, a read-only one. The task file's rule rewrites in place
// where a replace would change the file; the plain rule replaces or fails.
TEST(AtomicFile, UnprivilegedWritersKeepTheFileAsTheAdministratorSetItUp) {
    // saved: the write must succeed, and the content becomes "new". sameInode: the file must be
    // rewritten in place rather than replaced by a new one. As an example, nobody cannot create a
    // temporary in root's 0755 folder. The task-file rule then rewrites in place, while the plain
    // rule fails and leaves the old content.
    struct Case {
        const char* name;
        uid_t dirUid;
        gid_t dirGid;
        mode_t dirMode;
        uid_t fileUid;
        gid_t fileGid;
        mode_t fileMode;
        std::vector<unsigned> groups; // of the writer (nobody)
        TReplaceRule rule;
        bool saved;
        bool sameInode; // rewritten in place
    };
    const Case cases[] = {
        {"own file in root's folder, task-file rule",
         0,
         0,
         0755,
         kNobody,
         kNogroup,
         0644,
         {},
         TReplaceRule::ReplaceOrRewrite,
         true,
         true},
        {"own file in root's folder, plain rule",
         0,
         0,
         0755,
         kNobody,
         kNogroup,
         0644,
         {},
         TReplaceRule::Replace,
         false,
         true},
        {"group-shared file, task-file rule",
         0,
         kUsers,
         0775,
         0,
         kUsers,
         0664,
         {kUsers},
         TReplaceRule::ReplaceOrRewrite,
         true,
         true},
        {"own file in own folder",
         kNobody,
         kNogroup,
         0755,
         kNobody,
         kNogroup,
         0640,
         {},
         TReplaceRule::ReplaceOrRewrite,
         true,
         false},
        {"own group-shared file in a shared folder keeps its group",
         0,
         kUsers,
         0775,
         kNobody,
         kUsers,
         0664,
         {kUsers},
         TReplaceRule::ReplaceOrRewrite,
         true,
         false},
        {"read-only file", 0, 0, 0777, 0, 0, 0644, {}, TReplaceRule::ReplaceOrRewrite, false, true},
        {"read-only file in a writable folder, plain rule",
         0,
         0,
         0777,
         0,
         0,
         0644,
         {},
         TReplaceRule::Replace,
         false,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string folder = dir / "bin";
        fs::create_directory(folder);
        // The parent folder is opened to 0755 so that nobody can reach bin. bin and the file then
        // get the case's owners and modes.
        ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
        ASSERT_EQ(::chown(folder.c_str(), c.dirUid, c.dirGid), 0);
        ASSERT_EQ(::chmod(folder.c_str(), c.dirMode), 0);
        const std::string path = folder + "/vykonar.ini";
        // The old content is longer than "new", so an in-place rewrite that did not truncate would
        // leave a tail and fail the content check.
        test::WriteFile(path, "old content that is longer");
        ASSERT_EQ(::chown(path.c_str(), c.fileUid, c.fileGid), 0);
        ASSERT_EQ(::chmod(path.c_str(), c.fileMode), 0);
        const ino_t inode = Stat(path).st.st_ino;

        // The lambda returns 0 on success; a refused write is expected to give 102 from
        // RunAsNobody instead.
        const int rc = test::RunAsNobody(
            [&] {
                ReplaceWholeFile(path, "new", c.rule);
                return 0;
            },
            c.groups);
        EXPECT_EQ(rc, c.saved ? 0 : 102);
        EXPECT_EQ(test::ReadFile(path), c.saved ? "new" : "old content that is longer");
        Stat st(path);
        // Owner, group and mode must stay as the case set them up in every case: saved or not,
        // replaced or rewritten.
        EXPECT_EQ(st.st.st_uid, c.fileUid);
        EXPECT_EQ(st.st.st_gid, c.fileGid);
        EXPECT_EQ(st.Mode(), static_cast<unsigned>(c.fileMode));
        if (c.sameInode)
            EXPECT_EQ(st.st.st_ino, inode);
        else
            EXPECT_NE(st.st.st_ino, inode);
        EXPECT_TRUE(Temporaries(folder).empty());
    }
}

// A writer killed while its temporary has data leaves the old file byte for
// byte and one temporary; the next writer of that file removes it. A
// temporary another process still holds stays.
TEST(AtomicFile, AKilledWritersTemporaryIsRemovedByTheNextWriter) {
    TempDir dir;
    const std::string path = dir / "machine.reg";
    // The content holds a NUL byte, so its length comes from sizeof minus the terminator: 13
    // bytes.
    static const char kOld[] = "old\r\n\xff\x00 bytes"; // with its NUL byte
    const std::string old(kOld, sizeof kOld - 1);
    test::WriteFile(path, old);

    // The child writes into its temporary and pauses forever without committing. SIGKILL then
    // stops it, so no destructor can remove the temporary.
    const pid_t writer = ::fork();
    if (writer == 0) {
        TAtomicFile file(path, 0600);
        file.Write(std::string(100000, 'n'));
        for (;;) ::pause(); // killed mid-write
    }
    const std::string temporary = WaitForTemporaryWithData(dir.Path());
    ASSERT_FALSE(temporary.empty()) << "the writer never wrote";
    ASSERT_EQ(::kill(writer, SIGKILL), 0);
    ::waitpid(writer, nullptr, 0);
    // The killed write must leave the target byte for byte and exactly one temporary.
    EXPECT_EQ(test::ReadFile(path), old);
    EXPECT_EQ(Temporaries(dir.Path()).size(), 1u);

    // A second killed writer: still one left at a time.
    const pid_t second = ::fork();
    if (second == 0) {
        TAtomicFile file(path, 0600);
        file.Write(std::string(100, 's'));
        for (;;) ::pause();
    }
    std::string survivor;
    for (int i = 0; i < 2000 && survivor.empty(); ++i) {
        for (const std::string& name : Temporaries(dir.Path())) {
            struct stat st;
            if (dir / name != temporary && ::stat((dir / name).c_str(), &st) == 0 && st.st_size > 0)
                survivor = dir / name;
        }
        if (survivor.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_FALSE(survivor.empty());
    EXPECT_FALSE(test::Exists(temporary)); // the first one's went
    ::kill(second, SIGKILL);
    ::waitpid(second, nullptr, 0);

    // A temporary whose writer has ended but that a live process still holds
    // locked (a child that inherited it) stays.
    const pid_t ended = ::fork();
    if (ended == 0) _exit(0);
    ::waitpid(ended, nullptr, 0);
    const std::string heldName = ".~" + std::to_string(ended) + "-abcdef~machine.reg";
    const std::string held = dir / heldName;
    test::WriteFile(held, "held");
    // The parent reads one byte from the pipe, so the holder's flock is in place before
    // ReplaceWholeFile looks at the temporaries.
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int fd = ::open(held.c_str(), O_RDONLY);
        ::flock(fd, LOCK_EX);
        char c = 'x';
        (void)!::write(ready[1], &c, 1);
        for (;;) ::pause();
    }
    char c;
    ASSERT_EQ(::read(ready[0], &c, 1), 1);

    ReplaceWholeFile(path, "new");
    EXPECT_EQ(test::ReadFile(path), "new");
    // The locked temporary must survive even though its pid has ended; only it remains.
    EXPECT_EQ(Temporaries(dir.Path()), std::vector<std::string>{heldName});
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
    // Once the holder is killed, its lock goes with it, and the next write must remove the
    // temporary.
    ReplaceWholeFile(path, "newer");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    // The temporary of an outside writer that itself wrote atomically into
    // the handed-over name is one of the file's too.
    test::WriteFile(dir / (".~" + std::to_string(ended) + "-ghijkl~" + heldName), "nested");
    ReplaceWholeFile(path, "newer still");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
    // Names that only look alike are not the file's temporaries.
    const std::string pid = std::to_string(ended);
    // These names differ in one way each: a ".bak" suffix, a pid that is not a number, five
    // letters instead of six, and another target. All four must be kept.
    for (const std::string& other : {".~" + pid + "-abcdef~machine.reg.bak", std::string(".~x-abcdef~machine.reg"),
                                     ".~" + pid + "-abcde~machine.reg", ".~" + pid + "-abcdef~other.reg"})
        test::WriteFile(dir / other, "keep");
    ReplaceWholeFile(path, "newest");
    EXPECT_EQ(Temporaries(dir.Path()).size(), 4u);
    // Only the pipe's descriptors are closed here; the children were already killed and reaped.
    for (int fd : {ready[0], ready[1]}) ::close(fd);
}

// Two processes each replace the file 200 times with contents of different sizes. Both must exit
// 0, and the file must end as one whole content, never a mix. No temporary may remain.
TEST(AtomicFile, TwoWritersAtOnceBothFinishAndTheFileIsOneOfTheirs) {
    TempDir dir;
    const std::string path = dir / "task.ini";
    test::WriteFile(path, "old");
    const std::string a(200000, 'a'), b(150000, 'b');
    std::vector<pid_t> writers;
    for (const std::string* content : {&a, &b}) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            try {
                for (int i = 0; i < 200; ++i) ReplaceWholeFile(path, *content);
            } catch (const std::exception& e) {
                std::fprintf(stderr, "%s\n", e.what());
                _exit(1);
            }
            _exit(0);
        }
        writers.push_back(pid);
    }
    for (pid_t pid : writers) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string now = test::ReadFile(path);
    // On failure only the size is printed, which tells a mix apart from either content.
    EXPECT_TRUE(now == a || now == b) << now.size();
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

// A writer outside the process's control (the archiver component) writes the
// temporary by name, even by putting a file of its own there.
TEST(AtomicFile, AHandedOverTemporaryIsCommittedWithTheTargetsOwnerAndMode) {
    TempDir dir;
    const std::string path = dir / "A_2025.FAR";
    test::WriteFile(path, "old archive");
    ASSERT_EQ(::chown(path.c_str(), kNobody, kNogroup), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    fs::create_symlink("A_2025.FAR", dir / "link.FAR");
    {
        // The file is opened through a link, so the temporary is named after the final target:
        // "~A_2025.FAR" is 11 characters.
        TAtomicFile file(dir / "link.FAR");
        const std::string temp = file.HandOverTemporary();
        EXPECT_EQ(temp.substr(temp.size() - 11), "~A_2025.FAR");
        // The outside writer renames its own file over the temporary, so the temporary's file is
        // replaced. Commit must still give the result the target's owner, nobody:nogroup, and mode
        // 0640.
        test::WriteFile(temp + ".own", "new archive");
        fs::rename(temp + ".own", temp);
        file.Commit();
    }
    EXPECT_EQ(test::ReadFile(path), "new archive");
    EXPECT_TRUE(fs::is_symlink(dir / "link.FAR"));
    Stat st(path);
    EXPECT_EQ(st.st.st_uid, kNobody);
    EXPECT_EQ(st.st.st_gid, kNogroup);
    EXPECT_EQ(st.Mode(), 0640u);
    {
        // With the handed-over temporary removed, Commit must fail with the system's no-such-file
        // text and leave the target as it was.
        TAtomicFile file(path);
        fs::remove(file.HandOverTemporary());
        const std::string error = test::ErrorOf([&] { file.Commit(); });
        EXPECT_EQ(error, "Cannot create file \"" + path + "\". No such file or directory");
    }
    EXPECT_EQ(test::ReadFile(path), "new archive");
    EXPECT_TRUE(Temporaries(dir.Path()).empty());
}

#endif
