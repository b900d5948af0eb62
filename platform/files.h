#pragma once
// File services: whole-file read, the atomic file, one-line append,
// the Windows-folder stand-in and path expansion.

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/handle.h"

namespace znx {

bool FileExists(const std::string& path);

// True when this process may write the file (or create it in its folder).
bool FileWritable(const std::string& path);

// The whole content. Raises Error "Cannot open file "%s". %s" on failure.
std::string ReadWholeFile(const std::string& path);

// The file a path finally names: symbolic links are followed (a relative one
// against the folder of the link) until a name that is no link; that name may
// not exist yet (a dangling link names the file it would create). A path
// without links comes back unchanged. On Windows the system's final path of
// an existing file. Raises Error "Cannot create file "%s". %s" on a loop.
std::string ResolveLinks(const std::string& path);

// The mode a new file gets when the caller names none: 0666 less the umask
// (on Windows the folder's inherited rights).
constexpr unsigned kUmaskMode = ~0u;

// One new version of a file, put in place whole or not at all. Every file the
// system replaces (the task file, the registry hives, the archives) goes
// through it:
//
//   TAtomicFile file(path);        // the temporary exists and is locked
//   file.Write(bytes); ...
//   file.Commit();                 // the target now holds exactly the bytes
//
// - The path is resolved through symbolic links (ResolveLinks): the final
//   target is replaced, a link stays a link.
// - The temporary lies beside the target and is named after it and after the
//   process writing it: ".~<pid>-<six letters or digits>~<name>" (so it keeps
//   the target's extension). While it is written it is locked (flock on
//   Linux; an open handle that denies deletion on Windows).
// - Creating one removes the temporaries of the same target that nobody
//   holds any more (their writer was killed), so a killed writer leaves at
//   most one temporary, until the next write of that file.
// - Commit flushes the data, gives the temporary the target's mode and,
//   where the process may, its owner and group (a new file gets NewFileMode,
//   exactly, whatever the umask), renames it over the target and flushes the
//   folder. On Windows the target is replaced with ReplaceFile, which keeps
//   its owner, rights and attributes.
// - Destroyed without a commit, or after a failure, it removes its temporary;
//   the target is untouched.
// - An existing target this process may not write (read-only), a folder or a
//   special file (device, pipe, socket) is refused.
// Failures raise Error "Cannot create file "%s". %s" with the path as passed
// and the system's reason (FailureFormat, when given, instead of that text).
class TAtomicFile {
public:
    explicit TAtomicFile(const std::string& Path, unsigned NewFileMode = kUmaskMode,
                         const std::string& FailureFormat = std::string());
    ~TAtomicFile();
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    const std::string& Path() const { return FPath; }
    // The file that is replaced: the path with its links resolved.
    const std::string& Target() const { return FTarget; }
    const std::string& TemporaryPath() const { return FTemporary; }
    bool TargetExisted() const { return FExisted; }
    // Whether the new file gets the owner and the group of the one it
    // replaces (a process that may not give them keeps its own).
    bool KeepsOwner() const { return FKeepsOwner; }

    void Write(const void* Data, size_t Size);
    void Write(const std::string& Bytes) { Write(Bytes.data(), Bytes.size()); }
    // The open temporary for writers that take a descriptor (an fd on Linux,
    // a HANDLE on Windows).
    intptr_t NativeHandle() const;
    // For a writer outside this process's control (the archiver component)
    // that makes the file under a name it is given: the temporary is removed
    // and its name, which stays reserved to this process, is returned; the
    // writer creates the file there and Commit puts whatever file the name
    // then holds in place (none: Commit fails with the system's "not found").
    const std::string& HandOverTemporary();

    void Commit();
    // Removes the temporary now; the target stays as it was.
    void Abandon();

private:
    [[noreturn]] void Fail(int Code);
    std::string Failure(int Code) const;
    void TakeOwner(int Fd);

    std::string FPath, FTarget, FTemporary;
    std::string FFailureFormat;
    bool FExisted = false;
    bool FKeepsOwner = true;
    bool FCommitted = false;
    bool FHandedOver = false;
    unsigned FMode = 0;              // the mode the new file gets
    unsigned FOwner = 0, FGroup = 0; // the target's (POSIX)
    unique_native_file FHandle;
};

// How ReplaceWholeFile treats a file it cannot replace without changing it.
enum class TReplaceRule {
    // Always a new file put in place (TAtomicFile).
    Replace,
    // A new file put in place where that keeps the file's owner, group, mode,
    // link and kind; otherwise (no right to create a file in its folder, the
    // new file could not get the old owner or group, a special file) the
    // existing file is rewritten in place: truncated, written, flushed.
    ReplaceOrRewrite,
};

// Replaces the whole content by the rule. A failure leaves the old file (by
// Replace whole; by an in-place rewrite as far as the system got) and raises
// Error "Cannot create file "%s". %s".
void ReplaceWholeFile(const std::string& path, const std::string& content, TReplaceRule rule = TReplaceRule::Replace);

// Appends the bytes with a single write call on a file opened for appending
// (created when missing). Raises Error "Cannot open file "%s". %s" when the
// file cannot be opened; returns false when the write or the close failed.
bool AppendToFile(const std::string& path, const std::string& bytes);

// Deletes a file; false when it could not be deleted.
bool DeleteFile(const std::string& path);

// The folder that stands in for the Windows folder: $ZNX_WINDOWS_DIR, else
// /etc/znx on Linux; the real one on Windows. Raises Error
// "Unable to retrieve Windows directory" when it cannot be obtained.
std::string WindowsDirectory();

// Full path against the current folder, "." and ".." resolved lexically.
std::string ExpandFileName(const std::string& path);

// True when the name has no folder part (no path delimiter, or on Windows no
// "\" and no ":").
bool IsBareFileName(const std::string& path);

// Whether the file system compares names without regard to letter case.
bool FileNamesIgnoreCase();

// The system's text for an errno / GetLastError code.
std::string SysErrorMessage(int code);

} // namespace znx
