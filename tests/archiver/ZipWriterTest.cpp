// The archiver's ZIP container: archives of each kind of entry, read back by
// readers that share no code with it (unzip, bsdtar, Python's zipfile,
// zipdetails).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "archiver/ZipWriter.h"
#include "platform/error.h"
#include "platform/files.h"
#include "tests/archiver/ZipCheck.h"
#include "tests/support/TestSupport.h"

namespace znx {
namespace {

namespace fs = std::filesystem;

// Computes zlib's CRC-32 of the whole string, started from 0, which is the value the archive
// headers carry.
uint32_t Crc(const std::string& s) {
    return static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(s.data()), static_cast<uInt>(s.size())));
}

// Produces raw deflate at level 6: negative window bits mean no zlib header or trailer, as ZIP
// stores it. The output is sized by deflateBound so that one Z_FINISH call completes the stream,
// and resize drops the unused tail.
std::string Deflate(const std::string& s) {
    z_stream z{};
    deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
    std::string out(deflateBound(&z, s.size()), '\0');
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(s.data()));
    z.avail_in = static_cast<uInt>(s.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = static_cast<uInt>(out.size());
    deflate(&z, Z_FINISH);
    out.resize(out.size() - z.avail_out);
    deflateEnd(&z);
    return out;
}

// Every reader takes the archive: unzip -t, bsdtar -tvf, zipdetails, and
// Python's testzip (whose listing is returned). zipdetails takes minutes over
// tens of thousands of entries or gigabytes; such archives leave it out.
test::ZipDetails ReadEverywhere(const std::string& zip, bool details = true) {
    // Each reader's exit code must be 0, and zipdetails must also write nothing to its error
    // stream. The returned listing comes from Python after it checked every member's CRC.
    const test::ProcessResult u = test::UnzipTest(zip);
    EXPECT_EQ(u.exitCode, 0) << u.out << u.err;
    const test::ProcessResult b = test::BsdtarList(zip);
    EXPECT_EQ(b.exitCode, 0) << b.out << b.err;
    if (details) {
        const test::ProcessResult d = test::ZipDetailsRun(zip);
        EXPECT_EQ(d.exitCode, 0) << d.out << d.err;
        EXPECT_EQ(d.err, "");
    }
    return test::DetailsWithPython(zip);
}

// One archive from a table of entries.
struct Item {
    std::string name;
    bool utf8;
    uint32_t mode;
    std::string data;
    // Whole means deflated here and passed with its CRC in one AddWhole call. Stored means the raw
    // bytes in one AddWhole call. Pieces means deflated data fed through Begin, Data and End, with
    // the CRC given only at End.
    enum How { Whole, Stored, Pieces } how;
};

// Every entry gets the same mtime. After Finish, the writer's Offset must equal the number of
// bytes in the sink.
std::string Write(const std::vector<Item>& items, int64_t mtime) {
    TMemoryZipSink sink;
    TZipWriter w(sink);
    for (const Item& it : items) {
        // The fields are the name, the UTF-8 flag, the mode, the time and the uncompressed size.
        TZipEntry e{it.name, it.utf8, it.mode, mtime, it.data.size()};
        if (it.how == Item::Stored) {
            w.AddWhole(e, TZipMethod::Stored, Crc(it.data), it.data.data(), it.data.size());
        } else if (it.how == Item::Whole) {
            const std::string packed = Deflate(it.data);
            w.AddWhole(e, TZipMethod::Deflated, Crc(it.data), packed.data(), packed.size());
        } else {
            const std::string packed = Deflate(it.data);
            w.Begin(e, TZipMethod::Deflated);
            // Seven-byte pieces cut the compressed stream at arbitrary points, so Data must accept
            // any split.
            for (size_t i = 0; i < packed.size(); i += 7)
                w.Data(packed.data() + i, std::min<size_t>(7, packed.size() - i));
            w.End(Crc(it.data));
        }
    }
    w.Finish();
    EXPECT_EQ(w.Offset(), sink.Bytes.size());
    return sink.Bytes;
}

class ZipWriterTest : public ::testing::Test {
protected:
    test::TempDir tmp;
};

TEST_F(ZipWriterTest, EveryKindOfEntryReadsBackEverywhere) {
    const std::string table(5000, 'x');
    // Covers a folder, UTF-8 names with and without data, a name given as raw bytes with the UTF-8
    // flag off, a link whose data is its target, and a large file written in pieces.
    const std::vector<Item> items = {
        {"data/", true, S_IFDIR | 0750, "", Item::Stored},
        {"data/SKLAD.DB", true, S_IFREG | 0644, table + "sklad", Item::Whole},
        {"data/prázdný.txt", true, S_IFREG | 0600, "", Item::Stored},
        {"data/Čísla.db", true, S_IFREG | 0444, "čísla", Item::Pieces},
        {std::string("data/\xC8\xEDsla-1250.db"), false, S_IFREG | 0640, "cp1250 name", Item::Whole},
        {"data/odkaz", true, S_IFLNK | 0777, "../SKLAD.DB", Item::Stored},
        {"data/velky.bin", true, S_IFREG | 0644, std::string(300000, 'a') + table, Item::Pieces},
    };
    test::ScopedEnv env;
    // The MS-DOS fields hold local time, so a fixed zone fixes the expected wall-clock text below.
    // tzset makes the C library read the new TZ.
    env.Set("TZ", "Europe/Prague");
    tzset();
    const int64_t summer = 1721900000; // 2024-07-25 11:33:20 in Prague (CEST)
    const std::string zip = tmp / "all.zip";
    test::WriteFile(zip, Write(items, summer));
    const test::ZipDetails got = ReadEverywhere(zip);
    // Python's listing adds "/" to folder names, so every item name appears as a key exactly as
    // written.
    ASSERT_EQ(got.size(), items.size());
    for (const Item& it : items) {
        SCOPED_TRACE(it.name);
        ASSERT_EQ(got.count(it.name), 1u);
        const test::ZipDetail& d = got.at(it.name);
        EXPECT_EQ(d.size, it.data.size());
        EXPECT_EQ(d.compressType, it.how == Item::Stored ? 0 : 8);
        // The 0x800 flag must follow the item's utf8 field. For the raw-bytes name, the Python
        // script re-encodes with cp437, which gives back the stored bytes, so that name also
        // matches its key.
        EXPECT_EQ((d.flagBits & 0x800) != 0, it.utf8);
        EXPECT_EQ((d.flagBits & 0x8) != 0, it.how == Item::Pieces); // data descriptor
        EXPECT_EQ(d.mode, it.mode);
        EXPECT_EQ(d.dosTime, "2024-07-25 11:33:20");
        // DetailsWithPython returns data only for members of at most 256 bytes.
        if (it.data.size() <= 256) {
            EXPECT_EQ(d.data, it.data);
        }
    }
    // bsdtar shows the link as a link, with its target.
    const test::ProcessResult b = test::BsdtarList(zip);
    EXPECT_NE(b.out.find("data/odkaz -> ../SKLAD.DB"), std::string::npos) << b.out;
    // Extracted, the exact time stamp comes from the extended time field.
    test::TempDir out;
    test::ExtractWithBsdtar(zip, out.Path());
    EXPECT_EQ(fs::last_write_time(out.Path() + "/data/SKLAD.DB").time_since_epoch(),
              std::chrono::file_clock::from_sys(std::chrono::system_clock::from_time_t(summer)).time_since_epoch());
    // items.back() is velky.bin, over 300000 bytes written in seven-byte pieces, which must come
    // back whole.
    EXPECT_EQ(test::ReadFile(out.Path() + "/data/velky.bin"), items.back().data);
    // The link must extract as a symbolic link whose target is its data.
    EXPECT_EQ(fs::read_symlink(out.Path() + "/data/odkaz").string(), "../SKLAD.DB");
}

TEST_F(ZipWriterTest, EmptyArchiveIsTheEndRecordAlone) {
    const std::string bytes = Write({}, 0);
    // With no entries, only the end-of-central-directory record is written, whose fixed part is 22
    // bytes.
    EXPECT_EQ(bytes.size(), 22u);
    const std::string zip = tmp / "empty.zip";
    test::WriteFile(zip, bytes);
    EXPECT_TRUE(test::DetailsWithPython(zip).empty());
    EXPECT_EQ(test::BsdtarList(zip).exitCode, 0);
}

TEST_F(ZipWriterTest, TimesOutsideTheMsDosRangeAreClamped) {
    // Before 1980 and after 2107 the MS-DOS fields take their ends; the
    // extended field keeps what fits 32 bits.
    struct Case {
        int64_t mtime;
        const char* dos;
    } cases[] = {
        {0, "1980-01-01 00:00:00"}, {-86400 * 365, "1980-01-01 00:00:00"}, {int64_t{1} << 40, "2107-12-31 23:59:58"}};
    // Time 0 (1970) and a year before it both clamp to the first MS-DOS moment. 2^40 seconds lies
    // far past 2107 and clamps to the last moment, 23:59:58, because MS-DOS seconds count in steps
    // of two.
    for (const Case& c : cases) {
        const std::string zip = tmp / "t.zip";
        test::WriteFile(zip, Write({{"f", true, S_IFREG | 0644, "x", Item::Stored}}, c.mtime));
        // Every reader, zipdetails included, must accept the clamped stamps.
        const test::ZipDetails got = ReadEverywhere(zip);
        ASSERT_EQ(got.count("f"), 1u);
        EXPECT_EQ(got.at("f").dosTime, c.dos) << c.mtime;
    }
}

TEST_F(ZipWriterTest, MoreThan65535EntriesGetZip64EndRecords) {
    TMemoryZipSink sink;
    TZipWriter w(sink);
    // 70000 entries exceed the 16-bit entry count of the classic end record, so the ZIP64 end
    // records must carry the count.
    const size_t n = 70000;
    for (size_t i = 0; i < n; ++i) {
        const std::string data = std::to_string(i);
        w.AddWhole({"f/" + std::to_string(i), true, S_IFREG | 0644, 0, data.size()}, TZipMethod::Stored, Crc(data),
                   data.data(), data.size());
    }
    w.Finish();
    const std::string zip = tmp / "many.zip";
    test::WriteFile(zip, sink.Bytes);
    const test::ZipDetails got = ReadEverywhere(zip, false);
    EXPECT_EQ(got.size(), n);
    // The last entry's data is its own number, which shows the end of the directory was read.
    EXPECT_EQ(got.at("f/69999").data, "69999");
}

TEST_F(ZipWriterTest, NamesThatCannotBeStoredAreErrors) {
    // Empty, with a NUL byte, too long; a file named as a folder, a folder
    // named as a file.
    const std::pair<std::string, uint32_t> names[] = {
        {"", S_IFREG},      {std::string("a\0b", 3), S_IFREG}, {std::string(70000, 'n'), S_IFREG},
        {"data/", S_IFREG}, {"data/link/", S_IFLNK},           {"data", S_IFDIR}};
    // Each name must be refused: empty; with an embedded NUL, which the three-argument string
    // keeps; 70000 bytes, more than a 16-bit name length field holds; a file or a link with a
    // trailing slash; and a folder without one.
    for (const auto& [name, type] : names) {
        TMemoryZipSink sink;
        TZipWriter w(sink);
        // Any message counts as a refusal. The sink must stay empty, so names are checked before
        // any header byte is written.
        EXPECT_NE(test::ErrorOf([&] {
                      w.AddWhole({name, true, type | 0644, 0, 0}, TZipMethod::Stored, 0, "", 0);
                  }),
                  "(no error)");
        EXPECT_EQ(sink.Bytes, ""); // nothing half-written
    }
}

TEST_F(ZipWriterTest, CallsOutOfOrderAreErrors) {
    TMemoryZipSink sink;
    TZipWriter w(sink);
    // Data and End need an open entry, Begin and Finish need none, and Finish may run only once.
    EXPECT_EQ(test::ErrorOf([&] { w.Data("x", 1); }), "No archive entry is open");
    EXPECT_EQ(test::ErrorOf([&] { w.End(0); }), "No archive entry is open");
    w.Begin({"a", true, S_IFREG | 0644, 0, 1}, TZipMethod::Deflated);
    EXPECT_EQ(test::ErrorOf([&] { w.Finish(); }), "An archive entry is still open");
    EXPECT_EQ(test::ErrorOf([&] {
                  // The refused Begin leaves entry a open and usable: its data and End still
                  // complete it below.
                  w.Begin({"b", true, S_IFREG, 0, 0}, TZipMethod::Deflated);
              }),
              "An archive entry is still open");
    const std::string packed = Deflate("x");
    w.Data(packed.data(), packed.size());
    // End takes the CRC of the uncompressed "x", not of the deflated bytes.
    w.End(Crc("x"));
    w.Finish();
    EXPECT_EQ(test::ErrorOf([&] { w.Finish(); }), "The archive is already finished");
}

TEST_F(ZipWriterTest, AWriteThatFailsNamesTheArchiveAndTheReason) {
    const int fd = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    TFdZipSink sink(fd, "/zaloha/REPORT.FAR");
    TZipWriter w(sink);
    // The error comes from AddWhole itself, so the entry's bytes reach the sink during that call
    // rather than at Finish.
    EXPECT_EQ(test::ErrorOf([&] {
                  w.AddWhole({"a", true, S_IFREG | 0644, 0, 1}, TZipMethod::Stored, Crc("a"), "a", 1);
              }),
              "Cannot write archive \"/zaloha/REPORT.FAR\". " + SysErrorMessage(ENOSPC));
    ::close(fd);
}

// An archive over 4 GiB: entries whose data and headers lie past the 4 GiB
// mark need ZIP64 offsets, the central directory starts past it, and one
// entry written in pieces lies across it.
TEST_F(ZipWriterTest, AnArchiveOverFourGibibytesGetsZip64Offsets) {
    const std::string zip = tmp / "big.zip";
    const int fd = ::open(zip.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    TFdZipSink sink(fd, zip);
    TZipWriter w(sink);
    // Fills 64 MiB with xorshift output that deflate cannot shrink; its single CRC serves every
    // copy.
    std::string block(64u << 20, '\0');
    uint64_t x = 88172645463325252ull;
    for (size_t i = 0; i < block.size(); i += 8) {
        x ^= x << 13, x ^= x >> 7, x ^= x << 17;
        std::memcpy(&block[i], &x, 8);
    }
    const uint32_t crc = Crc(block);
    int n = 0;
    // Whole stored blocks are added until Offset reaches at least 4 GiB minus 32 MiB; n counts
    // them for the final check.
    while (w.Offset() < (uint64_t{1} << 32) - (32u << 20)) {
        w.AddWhole({"blok" + std::to_string(n++), true, S_IFREG | 0644, 1721900000, block.size()}, TZipMethod::Stored,
                   crc, block.data(), block.size());
    }
    const std::string text = "after the mark";
    // This is the deflated stream of the block followed by the text, so its CRC is the block's CRC
    // combined with the text's.
    const std::string packed = Deflate(block + text);
    w.Begin({"across", true, S_IFREG | 0644, 1721900000, block.size() + text.size()}, TZipMethod::Deflated);
    w.Data(packed.data(), packed.size());
    // crc32_combine joins the two CRCs given the second part's length, without rereading the 64
    // MiB.
    w.End(static_cast<uint32_t>(crc32_combine(crc, Crc(text), static_cast<z_off_t>(text.size()))));
    w.AddWhole({"last", true, S_IFREG | 0644, 1721900000, text.size()}, TZipMethod::Stored, Crc(text), text.data(),
               text.size());
    w.Finish();
    ::close(fd);
    // The file must really pass 4 GiB, or the entries would need no ZIP64 offsets.
    ASSERT_GT(fs::file_size(zip), uint64_t{1} << 32);
    const test::ZipDetails got = ReadEverywhere(zip, false);
    // The listing holds the n blocks plus across and last. The text of last and the full size of
    // across show that the final entries are found.
    EXPECT_EQ(got.size(), static_cast<size_t>(n) + 2);
    EXPECT_EQ(got.at("last").data, text);
    EXPECT_EQ(got.at("across").size, block.size() + text.size());
}

} // namespace
} // namespace znx
