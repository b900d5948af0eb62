#pragma once
// The ZIP container of the archiver component: local headers, entry data
// that arrives already compressed, data descriptors, the central directory
// and the end records, with ZIP64 fields wherever a size, an offset or the
// number of entries needs them. It compresses nothing itself: the parallel
// deflate engine (archiver/ParallelDeflate.h) hands it finished data.
//
// What an entry records:
// - the name as given (bytes, "/" between parts, a folder's name ending in
//   "/"); the UTF-8 flag (bit 11) only when the caller says the name is UTF-8,
//   so names in other encodings keep their raw bytes;
// - the Unix mode in the high half of the external attributes, the file type
//   bits included (a link is S_IFLNK with its link text as stored data), and
//   the MS-DOS folder and read-only bits in the low byte;
// - the modification time as an MS-DOS local date and time and, exactly, as
//   Unix seconds in the extended time stamp field (0x5455).
//
// Entries whose data is handed over whole carry their CRC and sizes in the
// local header; entries written piece by piece are marked with bit 3 and
// followed by a data descriptor. The output only grows (no seeking back), so
// any sink will do.

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace znx {

// Where the archive's bytes go. Write takes all of the bytes or throws.
class TZipSink {
public:
    virtual ~TZipSink() = default;
    virtual void Write(const void* Data, size_t Size) = 0;
};

// A sink over an open file descriptor; failures raise the system's error
// with the archive's name: "Cannot write archive "%s". <reason>".
class TFdZipSink : public TZipSink {
public:
    TFdZipSink(int Fd, std::string Name) : FFd(Fd), FName(std::move(Name)) {}
    void Write(const void* Data, size_t Size) override;

private:
    int FFd;
    std::string FName;
};

// A sink into memory (tests, the fuzz target).
class TMemoryZipSink : public TZipSink {
public:
    void Write(const void* Data, size_t Size) override;
    std::string Bytes;
};

enum class TZipMethod : uint16_t { Stored = 0, Deflated = 8 };

struct TZipEntry {
    std::string Name;      // bytes as stored; a folder's name ends in "/", no other does
    bool Utf8Name = false; // the name is valid UTF-8 (sets bit 11)
    uint32_t Mode = 0;     // st_mode: type bits and permissions
    int64_t MTime = 0;     // seconds since 1970-01-01 UTC
    uint64_t Size = 0;     // the uncompressed size
};

class TZipWriter {
public:
    explicit TZipWriter(TZipSink& Sink) : FSink(Sink) {}

    // An entry with all of its data at hand: Data holds Compressed bytes,
    // Method says how they encode the entry's Size bytes whose CRC-32 is Crc.
    void AddWhole(const TZipEntry& Entry, TZipMethod Method, uint32_t Crc, const void* Data, size_t Compressed);

    // An entry whose compressed data follows in pieces: Begin, any number of
    // Data, End with the CRC-32 of all Entry.Size uncompressed bytes.
    void Begin(const TZipEntry& Entry, TZipMethod Method);
    void Data(const void* Bytes, size_t Size);
    void End(uint32_t Crc);

    // The central directory and the end records; nothing may follow.
    void Finish();

    uint64_t Offset() const { return FOffset; }
    size_t Entries() const { return FCentral.size(); }

    // Sizes from this one on make an entry written in pieces ZIP64: deflate's
    // worst case (stored blocks, 5 bytes in 16 KiB, plus a flush per block)
    // stays below 4 GiB under it.
    static constexpr uint64_t Zip64PieceLimit = 0xF0000000u;

private:
    struct TCentral {
        std::string Name;
        uint16_t Flags, Method, Time, Date;
        uint32_t Crc, External;
        uint64_t Compressed, Size, Offset;
        int64_t MTime;
        bool Zip64Local;
    };

    void Put(const std::string& Bytes);
    void LocalHeader(const TZipEntry& Entry, TZipMethod Method, bool Streamed, bool Zip64, uint32_t Crc,
                     uint64_t Compressed);
    TCentral& Record(const TZipEntry& Entry, TZipMethod Method, uint16_t Flags, bool Zip64);
    void CheckOpen(bool WantEntry) const;

    TZipSink& FSink;
    uint64_t FOffset = 0;
    std::vector<TCentral> FCentral;
    bool FInEntry = false;
    bool FFinished = false;
    uint64_t FEntryData = 0; // compressed bytes of the open entry so far
};

} // namespace znx
