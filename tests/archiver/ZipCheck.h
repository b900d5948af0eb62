#pragma once
// Checks of ZIP archives with readers that share no code with the archiver:
// `unzip -t` for integrity, Python's zipfile for the listing, bsdtar for
// extracting contents and modification times.

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <sstream>
#include <string>

#include "tests/support/TestSupport.h"

namespace znx::test {

struct ZipMember {
    uint64_t size = 0;
    int compressType = 0;  // 0 stored, 8 deflated
    unsigned flagBits = 0; // 0x800: the name is UTF-8
    unsigned unixMode = 0; // type and permission bits from the external attributes
    std::string data;      // the content (for a link: its text)
    bool operator==(const ZipMember&) const = default;
};
using ZipListing = std::map<std::string, ZipMember>;

// "unzip -t" on the archive; its exit code (0: no errors, 1: warnings such
// as an empty archive) and its output.
inline ProcessResult UnzipTest(const std::string& zip) { return RunProcess({"/usr/bin/unzip", "-t", zip}); }

// The members as Python's zipfile lists them, after it checked every
// member's data against its CRC (unless verify is off), each under its name
// bytes as stored (UTF-8 where the flag says so, raw bytes otherwise). Fails
// the test when Python cannot read the archive.
inline ZipListing ListWithPython(const std::string& zip, bool verify = true) {
    static const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    bad = z.testzip() if sys.argv[2] == '1' else None\n"
        "    if bad: sys.exit('bad member ' + bad)\n"
        "    for i in z.infolist():\n"
        "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "        data = z.read(i) if sys.argv[2] == '1' else b''\n"
        "        sys.stdout.buffer.write(b'%s\\0%d\\0%d\\0%d\\0%d\\0%d\\0%s\\0' % (raw, i.file_size,"
        " i.compress_type, i.flag_bits, i.external_attr >> 16, len(data), data))\n";
    ProcessResult r = RunProcess({"/usr/bin/python3", "-c", script, zip, verify ? "1" : "0"});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ZipListing out;
    size_t at = 0;
    auto field = [&] {
        const size_t end = r.out.find('\0', at);
        std::string f = r.out.substr(at, end == std::string::npos ? std::string::npos : end - at);
        at = end == std::string::npos ? r.out.size() : end + 1;
        return f;
    };
    while (at < r.out.size()) {
        const std::string name = field();
        ZipMember m;
        m.size = std::stoull(field());
        m.compressType = std::stoi(field());
        m.flagBits = static_cast<unsigned>(std::stoul(field()));
        m.unixMode = static_cast<unsigned>(std::stoul(field()));
        const size_t length = std::stoull(field());
        m.data = r.out.substr(at, length);
        at += length + 1;
        out[name] = m;
    }
    return out;
}

// Extracts the archive into the folder with bsdtar; fails the test on error.
inline void ExtractWithBsdtar(const std::string& zip, const std::string& folder) {
    ProcessResult r = RunProcess({"/usr/bin/bsdtar", "-xf", zip, "-C", folder});
    EXPECT_EQ(r.exitCode, 0) << r.err;
}

} // namespace znx::test

namespace znx::test {

// One member as Python's zipfile reads it, after testzip() checked every
// member's data against its CRC: the name's raw bytes (UTF-8 when flag bit
// 11 is set, else the bytes as stored), sizes, method, flags, the Unix mode
// from the external attributes, the MS-DOS time stamp and, for members of
// up to 256 bytes, the data.
struct ZipDetail {
    uint64_t size = 0, compressed = 0;
    int compressType = 0;
    unsigned flagBits = 0;
    unsigned mode = 0;
    std::string dosTime; // "YYYY-MM-DD hh:mm:ss"
    std::string data;
};
using ZipDetails = std::map<std::string, ZipDetail>;

inline std::string FromHex(const std::string& hex) {
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

inline ZipDetails DetailsWithPython(const std::string& zip) {
    static const char* script =
        "import sys, zipfile\n"
        "with zipfile.ZipFile(sys.argv[1]) as z:\n"
        "    bad = z.testzip()\n"
        "    if bad: sys.exit('bad member ' + bad)\n"
        "    for i in z.infolist():\n"
        "        raw = i.filename.encode('utf-8' if i.flag_bits & 0x800 else 'cp437')\n"
        "        if i.is_dir() and not raw.endswith(b'/'): raw += b'/'\n"
        "        data = z.read(i).hex() if i.file_size <= 256 else ''\n"
        "        print('%s\\t%d\\t%d\\t%d\\t%d\\t%o\\t%04d-%02d-%02d %02d:%02d:%02d\\t%s' % ((raw.hex(), i.file_size,"
        " i.compress_size, i.compress_type, i.flag_bits, i.external_attr >> 16) + i.date_time + (data,)))\n";
    ProcessResult r = RunProcess({"/usr/bin/python3", "-c", script, zip});
    EXPECT_EQ(r.exitCode, 0) << r.err;
    ZipDetails out;
    std::istringstream lines(r.out);
    std::string line;
    while (std::getline(lines, line)) {
        std::istringstream f(line);
        std::string name, size, compressed, type, flags, mode, when, data;
        std::getline(f, name, '\t');
        std::getline(f, size, '\t');
        std::getline(f, compressed, '\t');
        std::getline(f, type, '\t');
        std::getline(f, flags, '\t');
        std::getline(f, mode, '\t');
        std::getline(f, when, '\t');
        std::getline(f, data, '\t');
        ZipDetail d;
        d.size = std::stoull(size);
        d.compressed = std::stoull(compressed);
        d.compressType = std::stoi(type);
        d.flagBits = static_cast<unsigned>(std::stoul(flags));
        d.mode = static_cast<unsigned>(std::stoul(mode, nullptr, 8));
        d.dosTime = when;
        d.data = FromHex(data);
        out[FromHex(name)] = d;
    }
    return out;
}

// `bsdtar -tvf` on the archive: its exit code and listing.
inline ProcessResult BsdtarList(const std::string& zip) { return RunProcess({"/usr/bin/bsdtar", "-tvf", zip}); }

// `zipdetails` walks every record of the archive; its exit code and output.
inline ProcessResult ZipDetailsRun(const std::string& zip) { return RunProcess({"/usr/bin/zipdetails", zip}); }

} // namespace znx::test
