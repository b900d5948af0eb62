/*
 * Writes a ZIP archive front to back into a sink, either a file descriptor or a string in memory,
 * and never seeks back. An entry is either written whole by AddWhole, with its CRC and sizes in
 * the local header, or streamed by Begin, Data and End, where the header has flag bit 3 and zeros
 * and a data descriptor after the data carries the CRC and sizes. Each entry's central record goes
 * into FCentral when the entry begins, and FOffset counts every byte written. Finish builds the
 * central directory and end records from them, switching to ZIP64 fields where a value reaches
 * 0xFFFFFFFF, or 0xFFFF for the entry count. CheckOpen enforces the call order.
 */
#include "archiver/ZipWriter.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace znx {
namespace {

constexpr uint32_t Max32 = 0xFFFFFFFFu;
constexpr uint16_t FlagDescriptor = 1u << 3;
constexpr uint16_t FlagUtf8 = 1u << 11;
constexpr uint16_t MadeByUnix = (3u << 8) | 63u; // Unix, format version 6.3

// Little-endian; the wide argument lets callers pass sizes without casts, and bits above the field
// are dropped.
void Le16(std::string& out, uint64_t v) {
    out += static_cast<char>(v & 0xFF);
    out += static_cast<char>((v >> 8) & 0xFF);
}
void Le32(std::string& out, uint64_t v) {
    Le16(out, v & 0xFFFF);
    Le16(out, (v >> 16) & 0xFFFF);
}
void Le64(std::string& out, uint64_t v) {
    Le32(out, v & Max32);
    Le32(out, v >> 32);
}

// The MS-DOS date and time (local time) of a moment; moments outside the
// range the fields can hold take its nearest end.
void DosTime(int64_t mtime, uint16_t& time, uint16_t& date) {
    // tm_year counts from 1900 and the DOS year field counts 7 bits from 1980, so only tm_year 80
    // to 207 fit. Seconds are halved to fit 5 bits: 59 becomes 29. For example, tm_year 100 gives
    // year field 20.
    struct tm t {};
    const time_t seconds = static_cast<time_t>(mtime);
    if (!localtime_r(&seconds, &t) || t.tm_year < 80) {
        time = 0;
        date = (1 << 5) | 1; // 1980-01-01
        return;
    }
    if (t.tm_year > 207) {
        time = (23 << 11) | (59 << 5) | 29;
        date = static_cast<uint16_t>((127 << 9) | (12 << 5) | 31);
        return;
    }
    time = static_cast<uint16_t>((t.tm_hour << 11) | (t.tm_min << 5) | (t.tm_sec / 2));
    date = static_cast<uint16_t>(((t.tm_year - 80) << 9) | ((t.tm_mon + 1) << 5) | t.tm_mday);
}

// The extended time stamp field with the modification time, when it fits
// its signed 32 bits.
std::string TimeField(int64_t mtime) {
    std::string out;
    // The field is 4 bytes of ID and length, then 5 bytes of data: a flags byte of 1 and the
    // 32-bit time. A time outside the signed 32-bit range adds no field.
    if (mtime < INT32_MIN || mtime > INT32_MAX) return out;
    Le16(out, 0x5455);
    Le16(out, 5);
    out += '\x01';
    Le32(out, static_cast<uint32_t>(static_cast<int32_t>(mtime)));
    return out;
}

// The Unix mode goes into the high 16 bits and the DOS attribute bits into the low ones. For
// example, mode 0100644 gives 0x81A40000.
uint32_t ExternalAttributes(uint32_t mode) {
    uint32_t dos = 0;
    if (S_ISDIR(mode)) dos |= 0x10;
    if (!(mode & S_IWUSR)) dos |= 0x01;
    return ((mode & 0xFFFFu) << 16) | dos;
}

uint16_t VersionNeeded(TZipMethod method, bool zip64) {
    if (zip64) return 45;
    return method == TZipMethod::Deflated ? 20 : 10;
}

} // namespace

// Loops over partial writes and retries calls interrupted by a signal.
void TFdZipSink::Write(const void* Data, size_t Size) {
    const char* p = static_cast<const char*>(Data);
    while (Size > 0) {
        const ssize_t n = ::write(FFd, p, Size);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(Format(SysText("Cannot write archive \"%s\". %s"), FName, SysErrorMessage(errno)));
        }
        p += n;
        Size -= static_cast<size_t>(n);
    }
}

void TMemoryZipSink::Write(const void* Data, size_t Size) { Bytes.append(static_cast<const char*>(Data), Size); }

// Keeps FOffset equal to the bytes written, which Record takes as an entry's offset and Finish as
// the directory's start.
void TZipWriter::Put(const std::string& Bytes) {
    FSink.Write(Bytes.data(), Bytes.size());
    FOffset += Bytes.size();
}

void TZipWriter::CheckOpen(bool WantEntry) const {
    if (FFinished) throw Error(SysText("The archive is already finished"));
    if (FInEntry != WantEntry)
        throw Error(WantEntry ? SysText("No archive entry is open") : SysText("An archive entry is still open"));
}

// The offset is recorded before the local header is written, so it points at the header. The
// returned reference stays valid only until the next record is added.
TZipWriter::TCentral& TZipWriter::Record(const TZipEntry& Entry, TZipMethod Method, uint16_t Flags, bool Zip64) {
    // Readers take a name that ends in "/" for a folder, and only such a name.
    if (Entry.Name.empty() || Entry.Name.size() > 0xFFFF || Entry.Name.find('\0') != std::string::npos ||
        (Entry.Name.back() == '/') != S_ISDIR(Entry.Mode))
        throw Error(Format(SysText("Cannot store the name \"%s\" in an archive"), Entry.Name));
    TCentral c{};
    c.Name = Entry.Name;
    c.Flags = static_cast<uint16_t>(Flags | (Entry.Utf8Name ? FlagUtf8 : 0));
    c.Method = static_cast<uint16_t>(Method);
    DosTime(Entry.MTime, c.Time, c.Date);
    c.External = ExternalAttributes(Entry.Mode);
    c.Size = Entry.Size;
    c.Offset = FOffset;
    c.MTime = Entry.MTime;
    c.Zip64Local = Zip64;
    FCentral.push_back(std::move(c));
    return FCentral.back();
}

// In a streamed header, the CRC and sizes are zero because the data descriptor supplies them. With
// ZIP64, the 32-bit size fields hold 0xFFFFFFFF and the real sizes go in the extra field.
void TZipWriter::LocalHeader(const TZipEntry& Entry, TZipMethod Method, bool Streamed, bool Zip64, uint32_t Crc,
                             uint64_t Compressed) {
    const TCentral& c = Record(Entry, Method, Streamed ? FlagDescriptor : 0, Zip64);
    std::string extra;
    if (Zip64) {
        // Both sizes, as the local ZIP64 field must hold; zero when a data
        // descriptor follows.
        Le16(extra, 0x0001);
        Le16(extra, 16);
        Le64(extra, Streamed ? 0 : Entry.Size);
        Le64(extra, Streamed ? 0 : Compressed);
    }
    extra += TimeField(Entry.MTime);
    std::string h;
    h.reserve(30 + c.Name.size() + extra.size());
    Le32(h, 0x04034b50);
    Le16(h, VersionNeeded(Method, Zip64));
    Le16(h, c.Flags);
    Le16(h, c.Method);
    Le16(h, c.Time);
    Le16(h, c.Date);
    Le32(h, Streamed ? 0 : Crc);
    Le32(h, Zip64 ? Max32 : Streamed ? 0 : Compressed);
    Le32(h, Zip64 ? Max32 : Streamed ? 0 : Entry.Size);
    Le16(h, c.Name.size());
    Le16(h, extra.size());
    h += c.Name;
    h += extra;
    Put(h);
}

void TZipWriter::AddWhole(const TZipEntry& Entry, TZipMethod Method, uint32_t Crc, const void* Data,
                          size_t Compressed) {
    CheckOpen(false);
    // ZIP64 is chosen from the actual sizes, which are known here.
    const bool zip64 = Entry.Size >= Max32 || Compressed >= Max32;
    LocalHeader(Entry, Method, false, zip64, Crc, Compressed);
    FCentral.back().Crc = Crc;
    FCentral.back().Compressed = Compressed;
    FSink.Write(Data, Compressed);
    FOffset += Compressed;
}

void TZipWriter::Begin(const TZipEntry& Entry, TZipMethod Method) {
    CheckOpen(false);
    // The compressed size is not known yet, so ZIP64 is chosen from the declared size against
    // Zip64PieceLimit; this also fixes whether the descriptor's sizes are 8 bytes.
    LocalHeader(Entry, Method, true, Entry.Size >= Zip64PieceLimit, 0, 0);
    FInEntry = true;
    FEntryData = 0;
}

void TZipWriter::Data(const void* Bytes, size_t Size) {
    CheckOpen(true);
    FSink.Write(Bytes, Size);
    FOffset += Size;
    FEntryData += Size;
}

void TZipWriter::End(uint32_t Crc) {
    CheckOpen(true);
    TCentral& c = FCentral.back();
    // A header without ZIP64 allows only 32-bit sizes in the descriptor, so compressed data of
    // 0xFFFFFFFF bytes or more cannot be described.
    if (!c.Zip64Local && FEntryData >= Max32)
        throw Error(Format(SysText("The compressed data of \"%s\" outgrew its header"), c.Name));
    c.Crc = Crc;
    c.Compressed = FEntryData;
    std::string d;
    Le32(d, 0x08074b50);
    Le32(d, Crc);
    if (c.Zip64Local) {
        Le64(d, c.Compressed);
        Le64(d, c.Size);
    } else {
        Le32(d, c.Compressed);
        Le32(d, c.Size);
    }
    FInEntry = false;
    Put(d);
}

void TZipWriter::Finish() {
    CheckOpen(false);
    const uint64_t start = FOffset;
    // Only the values that overflow go into the ZIP64 extra field, in the order size, compressed,
    // offset, matching the 0xFFFFFFFF placeholders below.
    for (const TCentral& c : FCentral) {
        std::string zip64;
        if (c.Size >= Max32) Le64(zip64, c.Size);
        if (c.Compressed >= Max32) Le64(zip64, c.Compressed);
        if (c.Offset >= Max32) Le64(zip64, c.Offset);
        std::string extra;
        if (!zip64.empty()) {
            Le16(extra, 0x0001);
            Le16(extra, zip64.size());
            extra += zip64;
        }
        extra += TimeField(c.MTime);
        std::string h;
        h.reserve(46 + c.Name.size() + extra.size());
        Le32(h, 0x02014b50);
        Le16(h, MadeByUnix);
        Le16(h, VersionNeeded(static_cast<TZipMethod>(c.Method), c.Zip64Local || !zip64.empty()));
        Le16(h, c.Flags);
        Le16(h, c.Method);
        Le16(h, c.Time);
        Le16(h, c.Date);
        Le32(h, c.Crc);
        Le32(h, c.Compressed >= Max32 ? Max32 : c.Compressed);
        Le32(h, c.Size >= Max32 ? Max32 : c.Size);
        Le16(h, c.Name.size());
        Le16(h, extra.size());
        Le16(h, 0); // comment
        Le16(h, 0); // disk
        Le16(h, 0); // internal attributes
        Le32(h, c.External);
        Le32(h, c.Offset >= Max32 ? Max32 : c.Offset);
        h += c.Name;
        h += extra;
        Put(h);
    }
    const uint64_t size = FOffset - start;
    const uint64_t count = FCentral.size();
    std::string e;
    // The ZIP64 end record and its locator are added when any classic field would overflow. The 44
    // counts the record's bytes after its size field, and the locator holds the record's offset
    // and a disk total of 1. With 70000 entries, the classic count fields hold 0xFFFF and the
    // ZIP64 record holds 70000.
    if (count >= 0xFFFF || size >= Max32 || start >= Max32) {
        const uint64_t record = FOffset;
        Le32(e, 0x06064b50); // ZIP64 end of central directory record
        Le64(e, 44);
        Le16(e, MadeByUnix);
        Le16(e, 45);
        Le32(e, 0);
        Le32(e, 0);
        Le64(e, count);
        Le64(e, count);
        Le64(e, size);
        Le64(e, start);
        Le32(e, 0x07064b50); // its locator
        Le32(e, 0);
        Le64(e, record);
        Le32(e, 1);
    }
    // The classic end record is always written last, with saturated values in any field that
    // overflows.
    Le32(e, 0x06054b50);
    Le16(e, 0);
    Le16(e, 0);
    Le16(e, count >= 0xFFFF ? 0xFFFF : count);
    Le16(e, count >= 0xFFFF ? 0xFFFF : count);
    Le32(e, size >= Max32 ? Max32 : size);
    Le32(e, start >= Max32 ? Max32 : start);
    Le16(e, 0);
    Put(e);
    FFinished = true;
}

} // namespace znx
