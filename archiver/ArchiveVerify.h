#pragma once
// The check of a finished archive before it replaces the older one: the
// archive is read back through libarchive's ZIP reader (the central
// directory, then every entry's data, inflated), never through the code that
// wrote it, and every entry must be there, in order, with its name bytes, its
// kind, its size, the CRC-32 of the data that went in and, for a link, its
// text. An archive that does not verify is not an archive to keep.

#include <cstdint>
#include <string>
#include <vector>

#include "archiver/FolderWalk.h"

namespace znx {

// One entry as it was written.
struct TWrittenEntry {
    std::string Name; // the stored name bytes ("/" at the end for a folder)
    TWalkKind Kind = TWalkKind::File;
    uint64_t Size = 0;    // File: the bytes stored
    uint32_t Crc = 0;     // File: CRC-32 of those bytes
    std::string LinkText; // Link
};

// The running CRC-32 (zlib's) of data handed to an entry.
uint32_t UpdateCrc32(uint32_t Crc, const char* Data, size_t Size);

// Reads the archive at Path (which must be the file with the device and
// inode given) and compares it with the entries written. Raises Error
// "Archive "%s" did not verify: %s" with Shown as the archive's name and
// what was found wrong.
void VerifyArchive(const std::string& Path, uint64_t Device, uint64_t Inode, const std::string& Shown,
                   const std::vector<TWrittenEntry>& Written);

} // namespace znx
