// unique_handle: one owner, one close; and the system's handles through it.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "tests/support/TestSupport.h"

#ifdef _WIN32
#include <windows.h>
#undef DeleteFile
#else
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#endif

using namespace znx;

namespace {

// A handle kind that records its closes; 0 owns nothing, a negative value
// fails to close.
struct TCounted {
    static std::vector<int> closed;
};
std::vector<int> TCounted::closed;

struct counted_traits {
    using handle_type = int;
    static handle_type invalid() noexcept { return 0; }
    static bool valid(handle_type h) noexcept { return h != 0; }
    static bool close(handle_type h) noexcept {
        TCounted::closed.push_back(h);
        return h > 0;
    }
};
using counted = unique_handle<counted_traits>;

class UniqueHandle : public ::testing::Test {
protected:
    void SetUp() override { TCounted::closed.clear(); }
    static const std::vector<int>& Closed() { return TCounted::closed; }
};

TEST_F(UniqueHandle, EachHandleIsClosedOnceWhenItsLastOwnerEnds) {
    {
        counted empty;
        EXPECT_FALSE(empty);
        EXPECT_EQ(empty.get(), 0);
        counted a(7);
        EXPECT_TRUE(a);
        EXPECT_EQ(a.get(), 7);
        counted b(std::move(a)); // moved: a owns nothing
        EXPECT_FALSE(a);         // NOLINT(bugprone-use-after-move): the moved-from state is under test
        EXPECT_EQ(b.get(), 7);
        counted c(9);
        c = std::move(b); // 9 closed, 7 taken over
        EXPECT_EQ(Closed(), std::vector<int>{9});
        EXPECT_EQ(c.get(), 7);
        auto& alias = c;
        c = std::move(alias); // onto itself: nothing closed, still owned
        EXPECT_EQ(c.get(), 7);
        EXPECT_EQ(Closed(), std::vector<int>{9});
    }
    EXPECT_EQ(Closed(), (std::vector<int>{9, 7}));
}

TEST_F(UniqueHandle, ResetClosesTheOldReleaseGivesUpAndSwapExchanges) {
    counted h(1);
    h.reset(2);
    EXPECT_EQ(Closed(), std::vector<int>{1});
    EXPECT_EQ(h.get(), 2);
    EXPECT_EQ(h.release(), 2); // not closed: the caller owns it now
    EXPECT_FALSE(h);
    h.reset(); // nothing held: nothing closed
    EXPECT_EQ(Closed(), std::vector<int>{1});
    h.reset(3);
    counted other(4);
    h.swap(other);
    EXPECT_EQ(h.get(), 4);
    EXPECT_EQ(other.get(), 3);
    h.reset();
    other.reset();
    EXPECT_EQ(Closed(), (std::vector<int>{1, 4, 3}));
}

TEST_F(UniqueHandle, CloseReportsTheResultAndGivesTheHandleUpEitherWay) {
    struct Case {
        int handle;
        bool result;
        std::vector<int> closed;
    };
    const Case cases[] = {
        {5, true, {5}},    // closed
        {-5, false, {-5}}, // the close failed: reported, not tried again
        {0, true, {}},     // nothing held
    };
    for (const Case& c : cases) {
        TCounted::closed.clear();
        {
            counted h(c.handle);
            EXPECT_EQ(h.close(), c.result) << c.handle;
            EXPECT_FALSE(h) << c.handle;
            EXPECT_TRUE(h.close()) << c.handle;
        }
        EXPECT_EQ(Closed(), c.closed) << c.handle;
    }
}

TEST_F(UniqueHandle, PutClosesWhatWasHeldAndTakesTheHandleWrittenThrough) {
    counted h(6);
    int* storage = h.put();
    EXPECT_EQ(Closed(), std::vector<int>{6});
    EXPECT_FALSE(h);
    *storage = 8; // as a call with an out-parameter writes it
    EXPECT_EQ(h.get(), 8);
    h.reset();
    EXPECT_EQ(Closed(), (std::vector<int>{6, 8}));
}

#ifdef _WIN32

bool HandleOpen(HANDLE h) {
    DWORD flags = 0;
    return GetHandleInformation(h, &flags) != 0;
}

TEST(SystemHandles, FilesAndSearchesAreClosedByTheirOwners) {
    test::TempDir dir;
    // Both failure values of the system's calls own nothing.
    EXPECT_FALSE(unique_win_handle(nullptr));
    EXPECT_FALSE(unique_win_handle(INVALID_HANDLE_VALUE));
    EXPECT_FALSE(unique_find_handle(INVALID_HANDLE_VALUE));

    HANDLE raw = nullptr;
    {
        const unique_win_handle file(CreateFileA((dir / "f.txt").c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                                                 FILE_ATTRIBUTE_NORMAL, nullptr));
        ASSERT_TRUE(file);
        raw = file.get();
        EXPECT_TRUE(HandleOpen(raw));
    }
    EXPECT_FALSE(HandleOpen(raw));
    // Closed: the file can be opened without sharing again.
    unique_win_handle again(
        CreateFileA((dir / "f.txt").c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    EXPECT_TRUE(again);
    EXPECT_TRUE(again.close());

    WIN32_FIND_DATAA found;
    unique_find_handle search(FindFirstFileA((dir / "*").c_str(), &found));
    ASSERT_TRUE(search);
    EXPECT_TRUE(search.close());
}

#else

bool FdOpen(int fd) { return ::fcntl(fd, F_GETFD) != -1; }

size_t OpenDescriptors() {
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}

TEST(SystemHandles, DescriptorsAndFolderStreamsAreClosedByTheirOwners) {
    int raw = -1;
    {
        const unique_fd fd(::open("/dev/null", O_RDONLY | O_CLOEXEC));
        ASSERT_TRUE(fd);
        raw = fd.get();
        EXPECT_TRUE(FdOpen(raw));
    }
    EXPECT_FALSE(FdOpen(raw));

    {
        const unique_dir dir(::opendir("/"));
        ASSERT_TRUE(dir);
        raw = ::dirfd(dir.get());
        EXPECT_TRUE(FdOpen(raw));
    }
    EXPECT_FALSE(FdOpen(raw));

    // A failing close is reported with the system's error.
    unique_fd closedAlready(::open("/dev/null", O_RDONLY | O_CLOEXEC));
    ASSERT_TRUE(closedAlready);
    ASSERT_EQ(::close(closedAlready.get()), 0);
    errno = 0;
    EXPECT_FALSE(closedAlready.close());
    EXPECT_EQ(errno, EBADF);
}

// The file services' failure paths leave no descriptor open.
TEST(SystemHandles, FailingFileOperationsLeaveNoDescriptorOpen) {
    test::TempDir dir;
    const std::string folder = dir / "folder";
    std::filesystem::create_directory(folder);
    const size_t before = OpenDescriptors();
    EXPECT_THROW(ReadWholeFile(folder), Error); // opens, then cannot read
    EXPECT_THROW(AppendToFile(folder, "x"), Error);
    {
        TAtomicFile abandoned(dir / "a.ini");
        abandoned.Write("never committed");
    }
    {
        TAtomicFile handedOver(dir / "b.ini");
        std::filesystem::create_directory(handedOver.HandOverTemporary()); // not a file
        EXPECT_THROW(handedOver.Commit(), Error);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

#endif

} // namespace
