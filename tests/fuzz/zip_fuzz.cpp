// The archiver's ZIP container and parallel deflate engine on entries made
// from the input: names of any bytes, every kind of entry, modes, times,
// data of sizes around the block size. The archive must come out the same
// with one thread and with several, and libarchive's reader (which shares
// no code with the writer) must read every entry back with its name, kind,
// size and data (CRCs checked). Names that cannot be stored must be refused
// with the system's error before anything of the entry is written.
#include <archive.h>
#include <archive_entry.h>
#include <sys/stat.h>

#include <algorithm>
#include <clocale>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "archiver/ParallelDeflate.h"
#include "platform/error.h"
#include "platform/text.h"

namespace {

using znx::TParallelDeflate;
using znx::TZipEntry;

struct Input {
    const uint8_t* p;
    size_t n;
    uint8_t Byte() {
        if (!n) return 0;
        --n;
        return *p++;
    }
    uint32_t U32() {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i) v |= static_cast<uint32_t>(Byte()) << (8 * i);
        return v;
    }
    std::string Bytes(size_t len) {
        len = std::min(len, n);
        std::string s(reinterpret_cast<const char*>(p), len);
        p += len;
        n -= len;
        return s;
    }
};

struct Item {
    TZipEntry entry;
    std::string data;
    size_t piece = 1; // handed over in pieces of this size
};

// What the writer takes: a name without NUL bytes, ending in "/" exactly
// when the entry is a folder.
bool Storable(const TZipEntry& e) {
    return !e.Name.empty() && e.Name.find('\0') == std::string::npos && (e.Name.back() == '/') == S_ISDIR(e.Mode);
}

// The data of a file: a seed repeated and varied up to the size, so that
// files of more than one block cost little to describe.
std::string Data(const std::string& seed, size_t size) {
    std::string s(size, '\0');
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>(seed.empty() ? 0 : seed[i % seed.size()] + static_cast<char>(i / 65521));
    return s;
}

// libarchive's reader turns the backslashes of a ZIP entry's name that holds
// no slash into slashes (as if it came from MS-DOS); the names are compared
// so, and a name that then ends in "/" is read as a folder's (see Check).
std::string Slashed(std::string name) {
    std::replace(name.begin(), name.end(), '\\', '/');
    return name;
}

std::string Write(const std::vector<Item>& items, unsigned threads, size_t& refused) {
    znx::TMemoryZipSink sink;
    znx::TZipWriter writer(sink);
    TParallelDeflate engine(writer, threads);
    refused = 0;
    for (const Item& it : items) {
        if (!Storable(it.entry)) {
            // Refused before the engine takes it: the archive goes on.
            const size_t before = sink.Bytes.size();
            try {
                znx::TMemoryZipSink probe;
                znx::TZipWriter check(probe);
                check.AddWhole(it.entry, znx::TZipMethod::Stored, 0, "", 0);
                abort(); // an unstorable name was taken
            } catch (const znx::Error&) {}
            if (sink.Bytes.size() != before) abort();
            ++refused;
            continue;
        }
        if (S_ISREG(it.entry.Mode)) {
            engine.BeginFile(it.entry);
            for (size_t at = 0; at < it.data.size(); at += it.piece)
                engine.FileData(it.data.data() + at, std::min(it.piece, it.data.size() - at));
            engine.EndFile();
        } else {
            engine.AddStored(it.entry, it.data);
        }
    }
    engine.Finish();
    return sink.Bytes;
}

void Check(const std::string& zip, const std::vector<Item>& items) {
    if (std::none_of(items.begin(), items.end(), [](const Item& it) { return Storable(it.entry); })) {
        // No entries: the end record alone (which libarchive's reader refuses).
        if (zip != std::string("PK\x05\x06", 4) + std::string(18, '\0')) abort();
        return;
    }
    archive* a = archive_read_new();
    archive_read_support_format_zip_seekable(a);
    if (archive_read_open_memory(a, zip.data(), zip.size()) != ARCHIVE_OK) abort();
    std::string buffer;
    for (const Item& it : items) {
        if (!Storable(it.entry)) continue;
        archive_entry* e = nullptr;
        if (archive_read_next_header(a, &e) < ARCHIVE_WARN) abort();
        const char* name = it.entry.Utf8Name ? archive_entry_pathname_utf8(e) : archive_entry_pathname(e);
        if (!name || Slashed(it.entry.Name) != Slashed(name)) abort();
        const mode_t type = it.entry.Mode & S_IFMT;
        // Such a name ending in "\\" reads back as a folder's, whose data the
        // reader does not give (the archiver's verification allows the same).
        const bool readAsFolder = it.entry.Name.back() == '\\' && it.entry.Name.find('/') == std::string::npos &&
                                  (archive_entry_mode(e) & S_IFMT) == S_IFDIR;
        if (readAsFolder) continue;
        if ((archive_entry_mode(e) & S_IFMT) != type) abort();
        if (S_ISLNK(it.entry.Mode)) {
            const char* target = archive_entry_symlink(e);
            if (!target || it.data != target) abort();
            continue;
        }
        if (static_cast<uint64_t>(archive_entry_size(e)) != it.data.size()) abort();
        buffer.assign(it.data.size() + 1, '\0');
        size_t got = 0;
        for (;;) {
            const la_ssize_t n = archive_read_data(a, buffer.data() + got, buffer.size() - got);
            if (n < 0) abort(); // a CRC or inflate failure
            if (n == 0) break;
            got += static_cast<size_t>(n);
            if (got > it.data.size()) abort();
        }
        if (got != it.data.size() || std::memcmp(buffer.data(), it.data.data(), got) != 0) abort();
    }
    archive_entry* e = nullptr;
    if (archive_read_next_header(a, &e) != ARCHIVE_EOF) abort();
    archive_read_free(a);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    setlocale(LC_ALL, "C.UTF-8");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Input in{data, size};
    const unsigned threads = 2 + in.Byte() % 3;
    std::vector<Item> items;
    while (in.n > 0 && items.size() < 12) {
        Item it;
        const uint8_t kind = in.Byte();
        it.entry.Name = in.Bytes(in.Byte() % 24);
        it.entry.Utf8Name = kind & 0x80;
        it.entry.MTime = static_cast<int32_t>(in.U32()) * int64_t{(kind & 0x40) ? 4096 : 1};
        const uint32_t perm = in.U32() & 07777;
        switch (kind % 4) {
        case 0: // a folder
            it.entry.Mode = S_IFDIR | perm;
            if (it.entry.Name.empty() || it.entry.Name.back() != '/') it.entry.Name += '/';
            break;
        case 1: // a link
            it.entry.Mode = S_IFLNK | 0777;
            it.data = in.Bytes(1 + in.Byte() % 40);
            if (it.data.find('\0') != std::string::npos || it.data.empty()) it.data = "target";
            break;
        default: { // a file, from empty to a few blocks
            it.entry.Mode = S_IFREG | perm;
            const uint32_t r = in.U32();
            static const size_t sizes[] = {0,
                                           1,
                                           100,
                                           TParallelDeflate::DictSize,
                                           TParallelDeflate::ChunkSize - 1,
                                           TParallelDeflate::ChunkSize,
                                           TParallelDeflate::ChunkSize + 1,
                                           2 * TParallelDeflate::ChunkSize + 33};
            const size_t size = (kind & 0x20) ? sizes[r % 8] : r % 5000;
            it.data = Data(in.Bytes(1 + in.Byte() % 64), size);
            it.piece = 1 + (in.U32() % (3 * TParallelDeflate::ChunkSize / 2));
            break;
        }
        }
        // Names that repeat make readers merge entries; keep them apart.
        for (const Item& other : items)
            if (other.entry.Name == it.entry.Name) it.entry.Name += "~" + std::to_string(items.size());
        it.entry.Size = it.data.size();
        items.push_back(std::move(it));
    }
    // The UTF-8 flag only on names that are UTF-8, as the archiver sets it.
    for (Item& it : items)
        if (znx::FindInvalidUtf8(it.entry.Name) != std::string::npos) it.entry.Utf8Name = false;
    size_t refused1 = 0, refusedN = 0;
    const std::string one = Write(items, 1, refused1);
    const std::string many = Write(items, threads, refusedN);
    if (one != many || refused1 != refusedN) abort();
    Check(one, items);
    return 0;
}
