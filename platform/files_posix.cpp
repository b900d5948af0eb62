#include "files.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "error.h"
#include "files_temporary.h"
#include "handle.h"
#include "text.h"

namespace znx {
namespace {

std::string CannotOpen(const std::string& path, int err) {
    return Format(SysText("Cannot open file \"%s\". %s"), path, SysErrorMessage(err));
}
std::string CannotCreate(const std::string& path, int err) {
    return Format(SysText("Cannot create file \"%s\". %s"), path, SysErrorMessage(err));
}

mode_t CurrentUmask() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    return 022;
}

bool WriteAll(int fd, const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

} // namespace

std::string SysErrorMessage(int code) { return std::strerror(code); }

bool FileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
}

bool FileWritable(const std::string& path) {
    if (::access(path.c_str(), F_OK) == 0) return ::access(path.c_str(), W_OK) == 0;
    std::string target;
    try {
        target = ResolveLinks(path); // a dangling link is created where it points
    } catch (const Error&) {
        return false;
    }
    std::string dir = std::filesystem::path(target).parent_path().string();
    if (dir.empty()) dir = ".";
    return ::access(dir.c_str(), W_OK | X_OK) == 0;
}

std::string ReadWholeFile(const std::string& path) {
    unique_fd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!fd) throw Error(CannotOpen(path, errno));
    std::string content;
    char buf[65536];
    for (;;) {
        ssize_t n = ::read(fd.get(), buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw Error(CannotOpen(path, errno));
        }
        if (n == 0) break;
        content.append(buf, static_cast<size_t>(n));
    }
    return content;
}

// ---------------------------------------------------------------- the atomic file

std::string ResolveLinks(const std::string& path) {
    std::string current = path;
    for (int depth = 0;; ++depth) {
        struct stat st;
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (depth >= 40) throw Error(CannotCreate(path, ELOOP));
        std::string target(static_cast<size_t>(st.st_size > 0 ? st.st_size : 255) + 1, '\0');
        const ssize_t n = ::readlink(current.c_str(), target.data(), target.size());
        if (n < 0) throw Error(CannotCreate(path, errno));
        target.resize(static_cast<size_t>(n));
        if (target.empty()) throw Error(CannotCreate(path, ENOENT));
        if (target[0] != '/') {
            const size_t slash = current.find_last_of('/');
            if (slash != std::string::npos) target = current.substr(0, slash + 1) + target;
        }
        current = target;
    }
}

namespace {

std::string FolderOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? std::string("/") : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A process that still runs (a zombie has released its locks and counts as
// ended; one of another user counts as running).
bool ProcessRuns(pid_t pid) {
    if (::kill(pid, 0) != 0 && errno != EPERM) return false;
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string text;
    if (!std::getline(stat, text)) return true;
    const size_t paren = text.rfind(')');
    return paren == std::string::npos || paren + 2 >= text.size() || text[paren + 2] != 'Z';
}

// Removes the temporaries of the target whose writer has ended and that
// nobody holds locked. Failures are left alone: the next writer tries again.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    unique_dir dir(::opendir(folder.c_str()));
    if (!dir) return;
    std::vector<std::string> stale;
    while (struct dirent* e = ::readdir(dir.get())) {
        const unsigned long pid = files_detail::TemporaryOwner(e->d_name, name);
        if (pid != 0 && pid != static_cast<unsigned long>(::getpid()) && !ProcessRuns(static_cast<pid_t>(pid)))
            stale.emplace_back(e->d_name);
    }
    dir.reset();
    for (const std::string& entry : stale) {
        const std::string path = folder + (folder.back() == '/' ? "" : "/") + entry;
        const unique_fd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
        if (!fd) continue;
        struct stat st;
        if (::fstat(fd.get(), &st) == 0 && S_ISREG(st.st_mode) && ::flock(fd.get(), LOCK_EX | LOCK_NB) == 0)
            (void)::unlink(path.c_str());
    }
}

std::string NotRegular() { return SysText("The file is neither a regular file nor a link to one"); }

} // namespace

TAtomicFile::TAtomicFile(const std::string& Path, unsigned NewFileMode, const std::string& FailureFormat)
    : FPath(Path), FFailureFormat(FailureFormat.empty() ? SysText("Cannot create file \"%s\". %s") : FailureFormat) {
    FTarget = ResolveLinks(Path);
    struct stat st;
    if (::stat(FTarget.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) throw Error(Failure(EISDIR));
        if (!S_ISREG(st.st_mode)) throw Error(Format(FFailureFormat, FPath, NotRegular()));
        // A file this process may not write is not replaced behind its back.
        if (::access(FTarget.c_str(), W_OK) != 0) throw Error(Failure(errno));
        FExisted = true;
        FMode = st.st_mode & 07777;
        FOwner = st.st_uid;
        FGroup = st.st_gid;
    } else if (errno != ENOENT) {
        throw Error(Failure(errno));
    } else {
        FMode = NewFileMode == kUmaskMode ? (0666 & ~CurrentUmask()) : (NewFileMode & 07777);
    }

    const std::string folder = FolderOf(FTarget), name = NameOf(FTarget);
    RemoveStaleTemporaries(folder, name);
    // Beside the target, with the target's own folder part (none for a bare name).
    const size_t slash = FTarget.find_last_of('/');
    const std::string prefix = slash == std::string::npos ? std::string() : FTarget.substr(0, slash + 1);
    int fd = -1;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
        FTemporary = prefix + files_detail::TemporaryName(static_cast<unsigned long>(::getpid()), name);
        fd = ::open(FTemporary.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0600);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        const int err = errno;
        FTemporary.clear();
        throw Error(Failure(err));
    }
    FHandle.reset(fd);
    (void)::flock(fd, LOCK_EX | LOCK_NB); // a new file: nobody else holds it
    TakeOwner(fd);
}

TAtomicFile::~TAtomicFile() { Abandon(); }

intptr_t TAtomicFile::NativeHandle() const { return FHandle.get(); }

std::string TAtomicFile::Failure(int Code) const { return Format(FFailureFormat, FPath, SysErrorMessage(Code)); }

void TAtomicFile::Abandon() {
    if (!FTemporary.empty() && !FCommitted) (void)::unlink(FTemporary.c_str());
    FHandle.reset();
    FTemporary.clear();
}

void TAtomicFile::Fail(int Code) {
    Abandon();
    throw Error(Failure(Code));
}

void TAtomicFile::Write(const void* Data, size_t Size) {
    if (!FHandle) Fail(EBADF);
    if (!WriteAll(FHandle.get(), static_cast<const char*>(Data), Size)) Fail(errno);
}

const std::string& TAtomicFile::HandOverTemporary() {
    if (FHandle && !FHandedOver) {
        // The name stays reserved: it carries this process's id, and nobody
        // removes the temporaries of a running process.
        (void)::unlink(FTemporary.c_str());
        FHandle.reset();
    }
    FHandedOver = true;
    return FTemporary;
}

// Gives the file the target's owner and group where this process may; a
// member of the group may at least keep the group.
void TAtomicFile::TakeOwner(int Fd) {
    struct stat st;
    if (::fstat(Fd, &st) != 0) Fail(errno);
    if (FExisted && (st.st_uid != FOwner || st.st_gid != FGroup)) {
        if (::fchown(Fd, FOwner, FGroup) != 0) (void)::fchown(Fd, static_cast<uid_t>(-1), FGroup);
        if (::fstat(Fd, &st) != 0) Fail(errno);
        FKeepsOwner = st.st_uid == FOwner && st.st_gid == FGroup;
    }
}

void TAtomicFile::Commit() {
    if (FTemporary.empty() || (!FHandle && !FHandedOver)) Fail(EBADF);
    if (FHandedOver) {
        // Whatever file the outside writer made under the name.
        const int fd = ::open(FTemporary.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        if (fd < 0 && errno != ELOOP) Fail(errno);
        FHandle.reset(fd);
        struct stat st;
        if (fd >= 0 && ::fstat(fd, &st) != 0) Fail(errno);
        if (fd < 0 || !S_ISREG(st.st_mode)) {
            Abandon();
            throw Error(Format(FFailureFormat, FPath, NotRegular()));
        }
        (void)::flock(fd, LOCK_EX | LOCK_NB);
        TakeOwner(fd);
    }
    const int fd = FHandle.get();
    if (::fchmod(fd, static_cast<mode_t>(FMode)) != 0) Fail(errno);
    if (::fsync(fd) != 0) Fail(errno);
    if (::rename(FTemporary.c_str(), FTarget.c_str()) != 0) Fail(errno);
    FCommitted = true;
    const unique_fd dfd(::open(FolderOf(FTarget).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dfd) (void)::fsync(dfd.get());
    FHandle.reset(); // releases the lock
    FTemporary.clear();
}

// ---------------------------------------------------------------- whole-file replace

namespace {

// Writes the content over the file itself: the file keeps its identity
// (owner, group, mode, links, kind); only its bytes change.
void RewriteInPlace(const std::string& path, const std::string& target, const std::string& content) {
    unique_fd fd(::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC));
    if (!fd) throw Error(CannotCreate(path, errno));
    struct stat st;
    int err = ::fstat(fd.get(), &st) != 0 ? errno : 0;
    // Over the old bytes first, then cut: a full disk fails before the old
    // content is gone where the new one is no longer than it.
    if (!err && S_ISREG(st.st_mode) && ::lseek(fd.get(), 0, SEEK_SET) != 0) err = errno;
    if (!err && !WriteAll(fd.get(), content.data(), content.size())) err = errno;
    if (!err && S_ISREG(st.st_mode) && ::ftruncate(fd.get(), static_cast<off_t>(content.size())) != 0) err = errno;
    if (!err && S_ISREG(st.st_mode) && ::fsync(fd.get()) != 0) err = errno;
    if (!fd.close() && !err) err = errno;
    if (err) throw Error(CannotCreate(path, err));
}

} // namespace

void ReplaceWholeFile(const std::string& path, const std::string& content, TReplaceRule rule) {
    if (rule == TReplaceRule::ReplaceOrRewrite) {
        const std::string target = ResolveLinks(path);
        struct stat st;
        if (::stat(target.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) {
            const std::string folder = FolderOf(target);
            // No right to make a new file beside it, or a special file.
            if (!S_ISREG(st.st_mode) || ::access(folder.c_str(), W_OK | X_OK) != 0)
                return RewriteInPlace(path, target, content);
            TAtomicFile file(path);
            if (!file.KeepsOwner()) {
                file.Abandon();
                return RewriteInPlace(path, target, content);
            }
            file.Write(content);
            file.Commit();
            return;
        }
    }
    TAtomicFile file(path);
    file.Write(content);
    file.Commit();
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    unique_fd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0666));
    if (!fd) throw Error(CannotOpen(path, errno));
    // One write call: O_APPEND makes it land whole at the end, so lines of two
    // processes appending to one file never interleave.
    ssize_t n;
    do {
        n = ::write(fd.get(), bytes.data(), bytes.size());
    } while (n < 0 && errno == EINTR);
    bool ok = n == static_cast<ssize_t>(bytes.size());
    if (!fd.close()) ok = false;
    return ok;
}

bool DeleteFile(const std::string& path) { return ::unlink(path.c_str()) == 0; }

std::string WindowsDirectory() {
    const char* env = std::getenv("ZNX_WINDOWS_DIR");
    std::string dir = env ? env : "/etc/znx";
    // The same bounds as the Windows call's buffer of 260 characters.
    if (dir.empty() || dir.size() > 260) throw Error(SysText("Unable to retrieve Windows directory"));
    return dir;
}

std::string ExpandFileName(const std::string& path) {
    if (path.empty()) return path;
    std::error_code ec;
    std::filesystem::path p = std::filesystem::absolute(path, ec);
    if (ec) p = path;
    std::string out = p.lexically_normal().string();
    if (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool IsBareFileName(const std::string& path) { return path.find('/') == std::string::npos; }

bool FileNamesIgnoreCase() { return false; }

} // namespace znx
