/*
 * Walks a folder tree for the archiver and hands each link, folder and regular file to a callback.
 * Names are listed and sorted, then each one is opened relative to its parent's descriptor without
 * following links. It is then compared by device and inode with what was listed, so a name swapped
 * for something else in between is an error rather than a silent substitution. A folder's own
 * entry is visited before its contents, and a file's descriptor is open only during its visit,
 * when ReadWalkedFile reads exactly the size fstat reported.
 */
#include "archiver/FolderWalk.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/handle.h"
#include "platform/text.h"

namespace znx {
namespace {

[[noreturn]] void FailFolder(const std::string& path, int err) {
    throw Error(Format(SysText("Cannot open folder \"%s\". %s"), path, SysErrorMessage(err)));
}

[[noreturn]] void FailFile(const std::string& path, int err) {
    throw Error(Format(SysText("Cannot open file \"%s\". %s"), path, SysErrorMessage(err)));
}

[[noreturn]] void FailChanged(const std::string& path) {
    throw Error(
        Format(SysText("Cannot read file \"%s\". %s"), path, SysText("The file changed while it was being archived")));
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

std::string JoinPath(const std::string& folder, const std::string& name) {
    if (folder.empty()) return name;
    return folder.back() == '/' ? folder + name : folder + "/" + name;
}

// The names in the folder, "." and ".." left out, in byte order.
std::vector<std::string> ListNames(DIR* dir, const std::string& path) {
    std::vector<std::string> names;
    // errno is cleared before every readdir, because a null return means either the end or an
    // error and only errno tells them apart.
    errno = 0;
    while (struct dirent* e = ::readdir(dir)) {
        if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
        errno = 0;
    }
    if (errno) FailFolder(path, errno);
    // Sorted so the walk order does not depend on the order in which the file system lists names.
    std::sort(names.begin(), names.end());
    return names;
}

// The text of the link, whatever its length. False when the name is gone.
bool ReadLinkText(int dirFd, const std::string& name, const std::string& path, size_t hint, std::string& text) {
    // The lstat size is the hint, with a minimum of 256 bytes plus one, so a full buffer shows the
    // text may have been cut. With a hint of 300, 301 bytes are tried first, then 602 if all 301
    // come back.
    std::vector<char> buffer(std::max<size_t>(hint, 255) + 1);
    for (;;) {
        const ssize_t n = ::readlinkat(dirFd, name.c_str(), buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == ENOENT) return false;
            if (errno == EINVAL) FailChanged(path); // no longer a link
            FailFile(path, errno);
        }
        if (static_cast<size_t>(n) < buffer.size()) {
            text.assign(buffer.data(), static_cast<size_t>(n));
            return true;
        }
        buffer.resize(buffer.size() * 2);
    }
}

class TWalker {
public:
    TWalker(const TWalkOptions& Options, const std::function<void(TWalkEntry&)>& Visit)
        : FOptions(Options), FVisit(Visit) {}

    // Lists the opened folder (its stream takes the descriptor over) and visits.
    void Walk(unique_fd folder, const std::string& path, const std::string& relative) {
        const int dirFd = folder.get();
        const unique_dir dir(::fdopendir(dirFd));
        if (!dir) FailFolder(path, errno);
        (void)folder.release(); // closed with the stream
        const std::vector<std::string> names = ListNames(dir.get(), path);
        for (const std::string& name : names)
            Visit(dirFd, name, JoinPath(path, name), relative.empty() ? name : relative + "/" + name);
    }

private:
    bool Wanted(const std::string& path, const std::string& name) const {
        // No predicate means every name is wanted, just as no Ignored predicate means nothing is
        // ignored.
        return !FOptions.Wanted || FOptions.Wanted(path, name);
    }
    bool Ignored(const struct stat& st) const { return FOptions.Ignored && FOptions.Ignored(st.st_dev, st.st_ino); }

    TWalkEntry Entry(TWalkKind kind, const std::string& name, const std::string& path, const std::string& relative,
                     const struct stat& st) const {
        TWalkEntry e;
        e.Kind = kind;
        e.Path = path;
        e.Relative = relative;
        e.Name = name;
        e.Stat = st;
        return e;
    }

    void Visit(int dirFd, const std::string& name, const std::string& path, const std::string& relative) {
        struct stat listed;
        // Links are not followed, so a link is seen as itself.
        if (::fstatat(dirFd, name.c_str(), &listed, AT_SYMLINK_NOFOLLOW) != 0) {
            if (errno == ENOENT) return; // gone since the folder was listed
            FailFile(path, errno);
        }
        if (S_ISLNK(listed.st_mode)) {
            // Wanted and Ignored apply to the link itself, using its own device and inode.
            if (!Wanted(path, name) || Ignored(listed)) return;
            TWalkEntry e = Entry(TWalkKind::Link, name, path, relative, listed);
            // A link removed since the fstatat is skipped, like any other vanished name.
            if (!ReadLinkText(dirFd, name, path, static_cast<size_t>(listed.st_size), e.LinkText)) return;
            FVisit(e);
        } else if (S_ISDIR(listed.st_mode)) {
            // Folders bypass Wanted and Ignored; without Recurse they are neither stored nor
            // entered.
            if (!FOptions.Recurse) return;
            // With O_NOFOLLOW and O_DIRECTORY, a link now in the folder's place gives ELOOP and a
            // non-folder gives ENOTDIR, and both are reported as a change.
            unique_fd fd(::openat(dirFd, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
            if (!fd) {
                if (errno == ENOENT) return;
                if (errno == ELOOP || errno == ENOTDIR) FailChanged(path);
                FailFolder(path, errno);
            }
            struct stat opened;
            if (::fstat(fd.get(), &opened) != 0) FailFolder(path, errno);
            // The device and inode must match those listed, otherwise the folder was swapped
            // between listing and opening.
            if (!S_ISDIR(opened.st_mode) || !SameFile(opened, listed)) FailChanged(path);
            TWalkEntry e = Entry(TWalkKind::Folder, name, path, relative, opened);
            // The folder's entry goes before its contents and carries the stat of the opened
            // folder.
            FVisit(e);
            Walk(std::move(fd), path, relative);
        } else if (S_ISREG(listed.st_mode)) {
            if (!Wanted(path, name) || Ignored(listed)) return;
            // Not blocking: a FIFO put in the file's place opens at once and
            // is refused below, instead of waiting for a writer for ever.
            const unique_fd fd(
                ::openat(dirFd, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
            if (!fd) {
                if (errno == ENOENT) return;
                if (errno == ELOOP) FailChanged(path); // a link now
                FailFile(path, errno);
            }
            struct stat opened;
            if (::fstat(fd.get(), &opened) != 0) FailFile(path, errno);
            // The opened file must be the one listed, by device and inode, and must still be
            // regular.
            if (!S_ISREG(opened.st_mode) || !SameFile(opened, listed)) FailChanged(path);
            TWalkEntry e = Entry(TWalkKind::File, name, path, relative, opened);
            e.Fd = fd.get();
            // fd closes when Visit returns, so e.Fd is valid only inside FVisit.
            FVisit(e);
        }
        // FIFOs, sockets and devices hold no file data to keep: never opened.
    }

    const TWalkOptions& FOptions;
    const std::function<void(TWalkEntry&)>& FVisit;
};

} // namespace

void WalkFolder(const std::string& Folder, const TWalkOptions& Options, const std::function<void(TWalkEntry&)>& Visit) {
    // The folder as given: links on the way to it are followed.
    unique_fd fd(::open(Folder.c_str(), O_RDONLY | O_DIRECTORY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) FailFolder(Folder, errno);
    TWalker(Options, Visit).Walk(std::move(fd), Folder, "");
}

void ReadWalkedFile(const TWalkEntry& Entry, char* Buffer, size_t BufferSize,
                    const std::function<void(const char* Data, size_t Size)>& Sink) {
    // Exactly st_size bytes are read: bytes added after the fstat are left out, and a file that
    // ends early throws. A size of 10 with a 4-byte buffer asks for 4, 4 and 2 bytes.
    int64_t remaining = Entry.Stat.st_size;
    while (remaining > 0) {
        const size_t want = static_cast<size_t>(std::min<int64_t>(remaining, static_cast<int64_t>(BufferSize)));
        const ssize_t n = ::read(Entry.Fd, Buffer, want);
        if (n < 0) {
            // An interrupted read is retried.
            if (errno == EINTR) continue;
            throw Error(Format(SysText("Cannot read file \"%s\". %s"), Entry.Path, SysErrorMessage(errno)));
        }
        if (n == 0)
            throw Error(Format(SysText("Cannot read file \"%s\". %s"), Entry.Path,
                               SysText("The file became shorter while it was being archived")));
        Sink(Buffer, static_cast<size_t>(n));
        remaining -= n;
    }
}

} // namespace znx
