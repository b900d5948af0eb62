/*
 * Reads a finished ZIP back through libarchive and compares it, entry by entry in written order,
 * with the list TArchivace kept while writing. VerifyArchive opens the file without following
 * links and checks by device and inode that it is the file that was written. An archive without
 * entries is judged by its bytes alone. Otherwise, under TEntryNameLocale, it walks libarchive's
 * headers and data, counting sizes and CRC-32 in the same way the writing side does, and any
 * difference throws through one helper that names the archive.
 */
#include "archiver/ArchiveVerify.h"

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "archiver/EntryNames.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace znx {
namespace {

// libarchive's read object (with what it holds open).
struct archive_read_traits {
    using handle_type = struct archive*;
    // Lets unique_handle own an archive reader: null means none, and closing frees the reader.
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type a) noexcept { return a != nullptr; }
    static bool close(handle_type a) noexcept { return archive_read_free(a) == ARCHIVE_OK; }
};
using unique_archive_reader = unique_handle<archive_read_traits>;

const char* KindText(TWalkKind kind) {
    switch (kind) {
    case TWalkKind::Folder:
        return "folder";
    case TWalkKind::Link:
        return "symbolic link";
    case TWalkKind::File:
        break;
    }
    return "file";
}

TWalkKind KindOf(struct archive_entry* entry) {
    switch (archive_entry_filetype(entry)) {
    case AE_IFDIR:
        return TWalkKind::Folder;
    case AE_IFLNK:
        return TWalkKind::Link;
    // Anything other than a folder or a link is compared as a file.
    default:
        return TWalkKind::File;
    }
}

// libarchive's reader gives "\\" in a stored name back as "/" (names from
// Windows tools use it as the path delimiter); any other byte must match.
bool SameStoredName(const std::string& written, const char* read) {
    // Written "a\\b" matches read "a/b", but written "a/b" does not match read "a\\b".
    const size_t n = std::strlen(read);
    if (n != written.size()) return false;
    for (size_t i = 0; i < n; ++i)
        if (written[i] != read[i] && !(written[i] == '\\' && read[i] == '/')) return false;
    return true;
}

} // namespace

uint32_t UpdateCrc32(uint32_t Crc, const char* Data, size_t Size) {
    while (Size > 0) {
        // zlib's crc32 takes a uInt length, so larger data goes in pieces of at most 1 GiB; 3 GiB
        // takes three calls.
        const uInt part = static_cast<uInt>(std::min<size_t>(Size, 1u << 30));
        Crc = static_cast<uint32_t>(::crc32(Crc, reinterpret_cast<const Bytef*>(Data), part));
        Data += part;
        Size -= part;
    }
    return Crc;
}

void VerifyArchive(const std::string& Path, uint64_t Device, uint64_t Inode, const std::string& Shown,
                   const std::vector<TWrittenEntry>& Written) {
    auto fail = [&](const std::string& what) {
        throw Error(Format(SysText("Archive \"%s\" did not verify: %s"), Shown, what));
    };
    // O_NOFOLLOW refuses a link placed at the path, and O_NONBLOCK keeps a FIFO there from
    // blocking the open.
    const unique_fd file(::open(Path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file) fail(SysErrorMessage(errno));
    const int fd = file.get();
    struct stat st;
    if (::fstat(fd, &st) != 0) fail(SysErrorMessage(errno));
    // Only the very file that was written is read, not one that has replaced it.
    if (!S_ISREG(st.st_mode) || st.st_dev != Device || st.st_ino != Inode)
        fail(SysText("the file is not the archive that was written"));

    if (Written.empty()) {
        // libarchive's reader does not take an archive without entries: it
        // must be the end record alone, saying no entries.
        char end[23];
        // One byte more than the record is requested, so a longer file returns 23 bytes and fails.
        const ssize_t n = ::pread(fd, end, sizeof end, 0);
        // The end-of-central-directory signature followed by zeros, with the rest of the array
        // zero-filled.
        static const char empty[22] = {'P', 'K', 5, 6}; // no entries, no directory, no comment
        if (n != 22 || std::memcmp(end, empty, 22) != 0) fail(SysText("an archive without entries was expected"));
        return;
    }

    // Names come out as they went in: unflagged names unconverted, flagged
    // ones as UTF-8 (see EntryNames.h).
    TEntryNameLocale names(true);
    const unique_archive_reader reader(archive_read_new()); // freed before the file is closed
    struct archive* a = reader.get();
    if (!a) fail(SysText("Out of memory"));
    auto libraryError = [&](const std::string& where) {
        const char* text = archive_error_string(a);
        fail(where + (text && *text ? std::string(": ") + text : std::string()));
    };
    // The seekable ZIP reader works from the central directory.
    if (archive_read_support_format_zip_seekable(a) != ARCHIVE_OK ||
        archive_read_open_fd(a, fd, 64 * 1024) != ARCHIVE_OK)
        libraryError(SysText("cannot read the archive"));

    std::vector<char> buffer;
    size_t index = 0;
    for (;;) {
        struct archive_entry* entry = nullptr;
        const int r = archive_read_next_header(a, &entry);
        if (r == ARCHIVE_EOF) break;
        if (r != ARCHIVE_OK) libraryError(Format(SysText("entry %d"), static_cast<int>(index + 1)));
        // Checked before Written is indexed, so an extra entry fails without reading past the
        // list.
        if (index >= Written.size()) fail(SysText("it holds more entries than were written"));
        const TWrittenEntry& w = Written[index];
        const char* name = archive_entry_pathname(entry);
        auto entryFail = [&](const std::string& what) { fail(Format(SysText("entry \"%s\": %s"), w.Name, what)); };
        if (!name || !SameStoredName(w.Name, name)) entryFail(SysText("the name differs"));
        const TWalkKind kind = KindOf(entry);
        // A name ending in "\\" reads back as a folder's: the reader cannot
        // show such an entry's data, its name was checked above.
        const bool readAsFolder = kind == TWalkKind::Folder && !w.Name.empty() && w.Name.back() == '\\';
        // A name ending in "\\" has already passed the name check, so its kind mismatch is
        // tolerated; read as a folder, its data is not counted.
        if (kind != w.Kind && !readAsFolder)
            entryFail(Format(SysText("a %s instead of a %s"), SysText(KindText(kind)), SysText(KindText(w.Kind))));
        if (kind == TWalkKind::Link) {
            const char* text = archive_entry_symlink(entry);
            if (!text || w.LinkText != text) entryFail(SysText("the link text differs"));
        }
        uint64_t size = 0;
        uint32_t crc = static_cast<uint32_t>(::crc32(0, nullptr, 0));
        for (;;) {
            const void* block = nullptr;
            size_t length = 0;
            la_int64_t offset = 0;
            // Every entry's data is read through, including folders and links, so a read error
            // anywhere fails the check; only files are counted.
            const int d = archive_read_data_block(a, &block, &length, &offset);
            if (d == ARCHIVE_EOF) break;
            if (d != ARCHIVE_OK) libraryError(Format(SysText("entry \"%s\""), w.Name));
            if (kind != TWalkKind::File) continue;
            // An offset ahead of the bytes counted means a hole, and zeros are fed to the CRC in
            // pieces from a buffer of at most 1 MiB; a 3 MiB gap takes three pieces.
            if (static_cast<uint64_t>(offset) != size) {
                // A gap the reader reports as a hole: zeros, as stored.
                buffer.assign(static_cast<size_t>(std::min<uint64_t>(static_cast<uint64_t>(offset) - size, 1u << 20)),
                              '\0');
                while (size < static_cast<uint64_t>(offset)) {
                    const size_t n = static_cast<size_t>(std::min<uint64_t>(buffer.size(), offset - size));
                    crc = UpdateCrc32(crc, buffer.data(), n);
                    size += n;
                }
            }
            crc = UpdateCrc32(crc, static_cast<const char*>(block), length);
            size += length;
        }
        if (kind == TWalkKind::File) {
            if (size != w.Size)
                entryFail(Format(SysText("%s bytes instead of %s"), std::to_string(size), std::to_string(w.Size)));
            if (crc != w.Crc) entryFail(SysText("the data differs (CRC-32)"));
        }
        ++index;
    }
    // Fewer entries than were written fails here, with both counts given.
    if (index != Written.size())
        fail(Format(SysText("%d of %d entries found"), static_cast<int>(index), static_cast<int>(Written.size())));
}

} // namespace znx
