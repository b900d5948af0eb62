#pragma once
// The walk over a folder that the archiver packs, kept apart from the writing
// of the archive: it lists, opens and checks; the writer stores what it gets.
//
// - The folder itself is opened as given (the path an administrator wrote may
//   lead through symbolic links). Everything below it is reached relative to
//   the opened folders and never through a symbolic link: a link is an entry
//   of its own (its text, never what it points to), so nothing from outside
//   the folder comes in and no circle can form.
// - Names are bytes. Nothing here decodes them.
// - A regular file is opened O_RDONLY|O_NOFOLLOW|O_NONBLOCK|O_CLOEXEC and the
//   descriptor checked with fstat: it must be a regular file with the device
//   and inode that were listed; anything else is a file that changed during
//   the backup (an Error). FIFOs, sockets and devices are never opened and
//   yield nothing. A name gone between listing and opening is skipped.
// - Files the caller names by device and inode (the archive being written,
//   the archive it will replace) are left out, however they are reached.

#include <sys/stat.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

namespace znx {

enum class TWalkKind { File, Folder, Link };

struct TWalkEntry {
    TWalkKind Kind = TWalkKind::File;
    std::string Path;     // the folder as given, "/", the parts below it
    std::string Relative; // the parts below the folder, joined by "/"
    std::string Name;     // the last part
    struct stat Stat {};  // File and Folder: of the opened descriptor; Link: as listed
    std::string LinkText; // Link: the text the link holds
    int Fd = -1;          // File: the opened file at its start; the walk closes
                          // it when the visit returns
};

struct TWalkOptions {
    bool Recurse = false; // enter sub-folders (each is visited before its content)
    // Whether a file or link is taken, by its path and name (sub-folders are
    // entered whatever their names). Empty: every one.
    std::function<bool(const std::string& Path, const std::string& Name)> Wanted;
    // Files never taken, by identity. Empty: none.
    std::function<bool(dev_t Device, ino_t Inode)> Ignored;
};

// Visits the entries of the folder, in the byte order of their names within
// each folder. Raises Error "Cannot open folder "%s". %s", "Cannot open file
// "%s". %s" or "Cannot read file "%s". %s" naming the path and the reason;
// an Error the visit raises passes on.
void WalkFolder(const std::string& Folder, const TWalkOptions& Options, const std::function<void(TWalkEntry&)>& Visit);

// Reads a walked file from its start in blocks of at most BufferSize bytes,
// handing each to Sink, up to the size it had when it was opened (a file that
// grows meanwhile is taken up to that size). A file that became shorter, or
// a failed read, raises Error "Cannot read file "%s". %s".
void ReadWalkedFile(const TWalkEntry& Entry, char* Buffer, size_t BufferSize,
                    const std::function<void(const char* Data, size_t Size)>& Sink);

} // namespace znx
