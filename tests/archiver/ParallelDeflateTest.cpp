// The archiver's parallel deflate engine: the same entries give the same
// archive bytes with any number of threads, and the archives read back
// whole in readers that share no code with it.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "archiver/ParallelDeflate.h"
#include "platform/error.h"
#include "platform/files.h"
#include "tests/archiver/ZipCheck.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

namespace fs = std::filesystem;
constexpr size_t Chunk = TParallelDeflate::ChunkSize;

// Builds compressible text of exactly n bytes: numbers separated by semicolons, with every seventh
// piece ending a CRLF line. The loop may overshoot by one piece, which resize cuts off, and the
// extra 64 reserved bytes leave room for that piece. Different seeds give different numbers.
std::string Text(size_t n, unsigned seed) {
    std::string s;
    s.reserve(n + 64);
    for (unsigned i = 0; s.size() < n; ++i)
        s += std::to_string((i * 2654435761u + seed) % 100000) + (i % 7 ? ";Praha;" : ";Brno\r\n");
    s.resize(n);
    return s;
}

// Builds incompressible bytes from xorshift steps, each byte being the low byte of the state. A
// seed of zero would stay zero and give only NUL bytes.
std::string Noise(size_t n, uint64_t x) {
    std::string s(n, '\0');
    for (char& c : s) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        c = static_cast<char>(x);
    }
    return s;
}

struct File {
    std::string name;
    uint32_t mode;
    std::string data;
};

// Sizes around the block size and the dictionary, compressible and not.
std::vector<File> Files() {
    // Covers a folder and a link, empty and one-byte files, sizes one below, at and one above the
    // block size, the block size plus the dictionary minus one, several blocks with a remainder,
    // and random data both small and spanning blocks.
    return {
        {"d/", S_IFDIR | 0755, ""},
        {"d/empty", S_IFREG | 0644, ""},
        {"d/one", S_IFREG | 0644, "1"},
        {"d/small.txt", S_IFREG | 0644, Text(5000, 1)},
        {"d/noise-small", S_IFREG | 0644, Noise(3000, 5)},
        {"d/chunk-1", S_IFREG | 0644, Text(Chunk - 1, 2)},
        {"d/chunk", S_IFREG | 0644, Text(Chunk, 3)},
        {"d/chunk+1", S_IFREG | 0644, Text(Chunk + 1, 4)},
        {"d/link", S_IFLNK | 0777, "chunk"},
        {"d/chunk+dict-1", S_IFREG | 0600, Text(Chunk + TParallelDeflate::DictSize - 1, 5)},
        {"d/several", S_IFREG | 0644, Text(5 * Chunk + 12345, 6)},
        {"d/noise", S_IFREG | 0644, Noise(2 * Chunk + 77, 7)},
        // a file that repeats across block edges: the dictionary carries it
        {"d/repeat", S_IFREG | 0644,
         [] {
             // The 40000 bytes of text are repeated until at least three blocks long, so each
             // block starts with data already seen in the block before.
             std::string t = Text(40000, 8), s;
             while (s.size() < 3 * Chunk) s += t;
             return s;
         }()},
    };
}

std::string Archive(const std::vector<File>& files, unsigned threads) {
    TMemoryZipSink sink;
    TZipWriter writer(sink);
    TParallelDeflate engine(writer, threads);
    for (const File& f : files) {
        // Every entry gets the same fixed time stamp, so archives built in separate runs can be
        // compared byte for byte.
        const TZipEntry e{f.name, true, f.mode, 1721900000, f.data.size()};
        // Folders and links go in whole through AddStored; only regular files pass through the
        // block engine.
        if (!S_ISREG(f.mode)) {
            engine.AddStored(e, f.data);
            continue;
        }
        // in pieces of a size that never meets the block edges
        engine.BeginFile(e);
        // With 65543-byte pieces, an empty file gets BeginFile and EndFile with no FileData call,
        // and a one-byte file gets a single call of one byte.
        for (size_t at = 0; at < f.data.size(); at += 65543)
            engine.FileData(f.data.data() + at, std::min<size_t>(65543, f.data.size() - at));
        engine.EndFile();
    }
    // Finish comes after the last EndFile; the sink then holds the whole archive.
    engine.Finish();
    return sink.Bytes;
}

class ParallelDeflateTest : public ::testing::Test {
protected:
    test::TempDir tmp;
};

TEST_F(ParallelDeflateTest, TheSameBytesWithOneTwoAndEightThreads) {
    const std::vector<File> files = Files();
    // The one-thread archive is the reference that every other thread count must match exactly.
    const std::string one = Archive(files, 1);
    EXPECT_EQ(Archive(files, 2), one);
    EXPECT_EQ(Archive(files, 8), one);
    EXPECT_EQ(Archive(files, 8), one); // and again: timing plays no part

    const std::string zip = tmp / "p.zip";
    test::WriteFile(zip, one);
    EXPECT_EQ(test::UnzipTest(zip).exitCode, 0);
    EXPECT_EQ(test::BsdtarList(zip).exitCode, 0);
    // This listing ends folder names with "/", so the key "d/" below finds the folder entry.
    const test::ZipDetails got = test::DetailsWithPython(zip); // every CRC checked
    ASSERT_EQ(got.size(), files.size());
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    for (const File& f : files) {
        SCOPED_TRACE(f.name);
        const test::ZipDetail& d = got.at(f.name);
        EXPECT_EQ(d.size, f.data.size());
        EXPECT_EQ(d.mode, f.mode);
        // Whole files that deflate does not shrink are stored; the rest deflated.
        const bool stored = !S_ISREG(f.mode) || f.data.size() <= 1 || f.name == "d/noise-small";
        EXPECT_EQ(d.compressType, stored ? 0 : 8);
        if (S_ISREG(f.mode)) {
            // Only regular files are compared by content; the folder and the link are checked by
            // size and mode alone.
            EXPECT_EQ(test::ReadFile(out.Path() + "/" + f.name), f.data);
        }
    }
}

TEST_F(ParallelDeflateTest, BlocksCostLittleAgainstOneStream) {
    // The dictionary priming keeps the blocks' output close to one deflate
    // stream over the whole file: within 1 %.
    const std::string data = Text(6 * Chunk, 9);
    // Six blocks of text go through two threads. The comparison archive comes from zip at level 6
    // with paths dropped (-j), so both archives hold the single name f.
    const std::string blocks = Archive({{"f", S_IFREG | 0644, data}}, 2);
    const std::string zip = tmp / "one.zip";
    test::WriteFile(tmp / "f", data);
    const test::ProcessResult r = test::RunProcess({"/usr/bin/zip", "-6", "-j", "-q", zip, tmp / "f"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Whole archive sizes are compared, headers included: a 100000-byte zip file would allow the
    // block archive at most 100999 bytes.
    EXPECT_LT(static_cast<double>(blocks.size()), 1.01 * static_cast<double>(fs::file_size(zip)));
}

TEST_F(ParallelDeflateTest, DataThatDoesNotMatchTheSizeAbandonsTheArchive) {
    // Pieces of Chunk + 10 bytes keep data sizes and block edges out of line.
    const std::string block(Chunk + 10, 'a');
    // Each case sets the declared size against the bytes given. Four blocks declared with two
    // pieces (2 Chunk + 20) given is short; 11 bytes given for a size of 10 is over; one piece
    // (Chunk + 10) is under 2 Chunk and over Chunk + 5.
    struct Case {
        uint64_t size;
        size_t given;
        const char* error;
    } cases[] = {{4 * Chunk, 2 * block.size(), "\"f\" has less data than its size"},
                 {10, 11, "\"f\" has more data than its size"},
                 {2 * Chunk, Chunk + 10, "\"f\" has less data than its size"},
                 {Chunk + 5, Chunk + 10, "\"f\" has more data than its size"}};
    // The same failures are tried with the single-thread path and with three threads.
    for (unsigned threads : {1u, 3u}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(c.size);
            TMemoryZipSink sink;
            TZipWriter writer(sink);
            TParallelDeflate engine(writer, threads);
            // The error may come from FileData or from EndFile; only its message is compared.
            const std::string error = test::ErrorOf([&] {
                engine.BeginFile({"f", true, S_IFREG | 0644, 0, c.size});
                for (size_t given = 0; given < c.given; given += block.size())
                    engine.FileData(block.data(), std::min(block.size(), c.given - given));
                engine.EndFile();
            });
            EXPECT_EQ(error, c.error);
            // After the failure, the engine refuses any further entry and refuses Finish, so no
            // archive is completed from a file that went wrong.
            EXPECT_EQ(test::ErrorOf([&] {
                          engine.AddStored({"g/", true, S_IFDIR | 0755, 0, 0}, "");
                      }),
                      "The archive was abandoned after an error");
            EXPECT_EQ(test::ErrorOf([&] { engine.Finish(); }), "The archive was abandoned after an error");
        }
    }
}

TEST_F(ParallelDeflateTest, AWriteThatFailsReachesTheCaller) {
    // Every write to /dev/full fails with ENOSPC; the path given to the sink appears only in the
    // message.
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TFdZipSink sink(fd, "/zaloha/x.zip");
    TZipWriter writer(sink);
    TParallelDeflate engine(writer, 4);
    // Twenty blocks are spread over four threads. Whichever call meets the failed write, its error
    // must reach this thread with the archive path and the system's reason.
    const std::string data = Text(20 * Chunk, 3);
    const std::string error = test::ErrorOf([&] {
        engine.BeginFile({"f", true, S_IFREG | 0644, 0, data.size()});
        engine.FileData(data.data(), data.size());
        engine.EndFile();
        engine.Finish();
    });
    EXPECT_EQ(error, "Cannot write archive \"/zaloha/x.zip\". " + SysErrorMessage(ENOSPC));
    ::close(fd);
}

TEST(ParallelDeflateThreads, FromTheEnvironment) {
    test::ScopedEnv env;
    // hardware_concurrency may return 0 when the count is unknown, so at least 1 is expected for
    // the empty value.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    // An empty value means one thread per core, and surrounding spaces are allowed. Values from 1
    // to 256 are taken; zero, negatives, 257, words and trailing characters are errors.
    struct Case {
        const char* value;
        unsigned threads; // 0: an error
    } cases[] = {{"", cores}, {"1", 1},  {"8", 8},   {" 3 ", 3},     {"256", 256},
                 {"0", 0},    {"-2", 0}, {"257", 0}, {"vsechna", 0}, {"4x", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        env.Set("ZNX_ARCHIVE_THREADS", c.value);
        if (c.threads) {
            EXPECT_EQ(TParallelDeflate::ThreadsFromEnvironment(), c.threads);
        } else {
            // The message quotes the value exactly as it was set.
            EXPECT_EQ(test::ErrorOf([] { TParallelDeflate::ThreadsFromEnvironment(); }),
                      std::string("ZNX_ARCHIVE_THREADS must be a whole number from 1 to 256, not \"") + c.value + "\"");
        }
    }
}

} // namespace
} // namespace znx
