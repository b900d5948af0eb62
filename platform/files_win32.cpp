// File services on Windows: the Win32 file calls with names in the ANSI code
// page, the real Windows folder and the read-only attribute.
#include "files.h"

#include <windows.h>
#undef DeleteFile // znx::DeleteFile, not the system's macro

#include <memory>
#include <string_view>

#include "error.h"
#include "files_temporary.h"
#include "handle.h"
#include "process.h"
#include "text.h"

namespace znx {
namespace {

std::string CannotOpen(const std::string& path, DWORD err) {
    return Format(SysText("Cannot open file \"%s\". %s"), path, SysErrorMessage(static_cast<int>(err)));
}
std::string CannotCreate(const std::string& path, DWORD err) {
    return Format(SysText("Cannot create file \"%s\". %s"), path, SysErrorMessage(static_cast<int>(err)));
}

bool WriteAll(HANDLE h, const char* data, size_t size) {
    while (size > 0) {
        const DWORD chunk = size > 0x40000000u ? 0x40000000u : static_cast<DWORD>(size);
        DWORD written = 0;
        if (!WriteFile(h, data, chunk, &written, nullptr)) return false;
        if (written == 0) {
            SetLastError(ERROR_WRITE_FAULT);
            return false;
        }
        data += written;
        size -= written;
    }
    return true;
}

std::string FolderOf(const std::string& path) {
    std::string dir = ExtractFileDir(path);
    return dir.empty() ? std::string(".") : dir;
}

std::string NameOf(const std::string& path) {
    const size_t i = path.find_last_of("\\/:");
    return i == std::string::npos ? path : path.substr(i + 1);
}

// The attributes a replacement takes over from the file it replaces.
constexpr DWORD kKeptAttributes =
    FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NOT_CONTENT_INDEXED;

} // namespace

std::string SysErrorMessage(int code) {
    char* buf = nullptr;
    const DWORD n = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                       FORMAT_MESSAGE_IGNORE_INSERTS | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                   nullptr, static_cast<DWORD>(code), 0, reinterpret_cast<char*>(&buf), 0, nullptr);
    std::string text = n && buf ? std::string(buf, n) : std::string();
    if (buf) LocalFree(buf);
    // The system's texts end with a full stop and a line break.
    while (!text.empty() && (static_cast<unsigned char>(text.back()) <= ' ' || text.back() == '.')) text.pop_back();
    if (text.empty()) text = Format("System error %d", code);
    return text;
}

bool FileExists(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    return a != INVALID_FILE_ATTRIBUTES && !(a & FILE_ATTRIBUTE_DIRECTORY);
}

bool FileWritable(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a != INVALID_FILE_ATTRIBUTES) return !(a & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY));
    const DWORD d = GetFileAttributesA(FolderOf(path).c_str());
    return d != INVALID_FILE_ATTRIBUTES && (d & FILE_ATTRIBUTE_DIRECTORY);
}

std::string ReadWholeFile(const std::string& path) {
    unique_win_handle h(CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                    nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) throw Error(CannotOpen(path, GetLastError()));
    std::string content;
    char buf[65536];
    for (;;) {
        DWORD n = 0;
        if (!ReadFile(h.get(), buf, sizeof buf, &n, nullptr)) throw Error(CannotOpen(path, GetLastError()));
        if (n == 0) break;
        content.append(buf, n);
    }
    return content;
}

// ---------------------------------------------------------------- the atomic file

std::string ResolveLinks(const std::string& path) {
    const DWORD a = GetFileAttributesA(path.c_str());
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_REPARSE_POINT)) return path;
    const unique_win_handle h(CreateFileA(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                          nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!h) return path; // a dangling link: the system creates through it
    std::string buf(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetFinalPathNameByHandleA(h.get(), buf.data(), static_cast<DWORD>(buf.size()),
                                                  FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (n == 0) throw Error(CannotCreate(path, GetLastError()));
        if (n < buf.size()) {
            buf.resize(n);
            break;
        }
        buf.resize(n + 1);
    }
    if (buf.rfind("\\\\?\\UNC\\", 0) == 0) return "\\\\" + buf.substr(8);
    if (buf.rfind("\\\\?\\", 0) == 0) return buf.substr(4);
    return buf;
}

namespace {

bool ProcessRuns(DWORD pid) {
    const unique_win_handle p(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid));
    if (!p) return GetLastError() != ERROR_INVALID_PARAMETER; // no such process
    DWORD code = 0;
    return !GetExitCodeProcess(p.get(), &code) || code == STILL_ACTIVE;
}

std::string JoinFolder(const std::string& dir, const std::string& name) {
    const char last = dir.back();
    return dir + ((last == '\\' || last == '/' || last == ':') ? "" : "\\") + name;
}

// Removes the temporaries of the target whose writer has ended. A temporary
// that is still open cannot be deleted (its writer denies deletion), so one
// that some process still holds stays.
void RemoveStaleTemporaries(const std::string& folder, const std::string& name) {
    WIN32_FIND_DATAA found;
    const unique_find_handle find(FindFirstFileA(JoinFolder(folder, ".~*~" + name).c_str(), &found));
    if (!find) return;
    do {
        const unsigned long pid = files_detail::TemporaryOwner(found.cFileName, name);
        if (pid == 0 || pid == GetCurrentProcessId() || ProcessRuns(pid)) continue;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        ::DeleteFileA(JoinFolder(folder, found.cFileName).c_str());
    } while (FindNextFileA(find.get(), &found));
}

} // namespace

TAtomicFile::TAtomicFile(const std::string& Path, unsigned NewFileMode, const std::string& FailureFormat)
    : FPath(Path), FFailureFormat(FailureFormat.empty() ? SysText("Cannot create file \"%s\". %s") : FailureFormat) {
    (void)NewFileMode; // a new file takes the rights its folder passes on
    FTarget = ResolveLinks(Path);
    const DWORD old = GetFileAttributesA(FTarget.c_str());
    if (old != INVALID_FILE_ATTRIBUTES) {
        // A folder, or a read-only file.
        if (old & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DEVICE))
            throw Error(Failure(static_cast<int>(ERROR_ACCESS_DENIED)));
        FExisted = true;
        FMode = old & kKeptAttributes;
    }
    const std::string folder = FolderOf(FTarget), name = NameOf(FTarget);
    RemoveStaleTemporaries(folder, name);
    HANDLE raw = INVALID_HANDLE_VALUE;
    DWORD err = 0;
    for (int attempt = 0; attempt < 100 && raw == INVALID_HANDLE_VALUE; ++attempt) {
        FTemporary =
            FTarget.substr(0, FTarget.size() - name.size()) + files_detail::TemporaryName(GetCurrentProcessId(), name);
        // Shared for reading only: nobody else may write or delete it while it is open.
        raw = CreateFileA(FTemporary.c_str(), GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                          FILE_ATTRIBUTE_NORMAL, nullptr);
        if (raw == INVALID_HANDLE_VALUE) {
            err = GetLastError();
            if (err != ERROR_FILE_EXISTS && err != ERROR_ALREADY_EXISTS) break;
        }
    }
    if (raw == INVALID_HANDLE_VALUE) {
        FTemporary.clear();
        throw Error(Failure(static_cast<int>(err)));
    }
    FHandle.reset(raw);
}

TAtomicFile::~TAtomicFile() { Abandon(); }

intptr_t TAtomicFile::NativeHandle() const { return reinterpret_cast<intptr_t>(FHandle.get()); }

std::string TAtomicFile::Failure(int Code) const { return Format(FFailureFormat, FPath, SysErrorMessage(Code)); }

void TAtomicFile::Abandon() {
    FHandle.reset();
    if (!FTemporary.empty() && !FCommitted) {
        SetFileAttributesA(FTemporary.c_str(), FILE_ATTRIBUTE_NORMAL);
        ::DeleteFileA(FTemporary.c_str());
    }
    FTemporary.clear();
}

void TAtomicFile::Fail(int Code) {
    Abandon();
    throw Error(Failure(Code));
}

void TAtomicFile::Write(const void* Data, size_t Size) {
    if (!FHandle) Fail(ERROR_INVALID_HANDLE);
    if (!WriteAll(FHandle.get(), static_cast<const char*>(Data), Size)) Fail(static_cast<int>(GetLastError()));
}

const std::string& TAtomicFile::HandOverTemporary() {
    if (FHandle && !FHandedOver) {
        // The name stays reserved: it carries this process's id, and nobody
        // removes the temporaries of a running process.
        FHandle.reset();
        ::DeleteFileA(FTemporary.c_str());
    }
    FHandedOver = true;
    return FTemporary;
}

void TAtomicFile::Commit() {
    if (FTemporary.empty()) Fail(ERROR_INVALID_HANDLE);
    if (FHandle) {
        if (!FlushFileBuffers(FHandle.get())) Fail(static_cast<int>(GetLastError()));
        if (!FHandle.close()) Fail(static_cast<int>(GetLastError()));
    } else if (!FHandedOver) {
        Fail(ERROR_INVALID_HANDLE);
    } else {
        const DWORD a = GetFileAttributesA(FTemporary.c_str());
        if (a == INVALID_FILE_ATTRIBUTES) Fail(static_cast<int>(GetLastError()));
        if (a & FILE_ATTRIBUTE_DIRECTORY) Fail(ERROR_ACCESS_DENIED);
    }
    // The attributes the replaced file had (not every ReplaceFile carries
    // them over), then its owner and rights with ReplaceFile.
    if (FExisted && FMode && !SetFileAttributesA(FTemporary.c_str(), FMode)) Fail(static_cast<int>(GetLastError()));
    bool replaced = false;
    if (FExisted && GetFileAttributesA(FTarget.c_str()) != INVALID_FILE_ATTRIBUTES)
        replaced = ReplaceFileA(FTarget.c_str(), FTemporary.c_str(), nullptr,
                                REPLACEFILE_IGNORE_MERGE_ERRORS | REPLACEFILE_IGNORE_ACL_ERRORS, nullptr, nullptr) != 0;
    if (!replaced &&
        !MoveFileExA(FTemporary.c_str(), FTarget.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
        Fail(static_cast<int>(GetLastError()));
    FCommitted = true;
    FTemporary.clear();
}

// ---------------------------------------------------------------- whole-file replace

namespace {

// Writes the content over the file itself, which keeps its identity.
void RewriteInPlace(const std::string& path, const std::string& target, const std::string& content) {
    unique_win_handle h(CreateFileA(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                    FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) throw Error(CannotCreate(path, GetLastError()));
    DWORD err = 0;
    if (!WriteAll(h.get(), content.data(), content.size())) err = GetLastError();
    if (!err && !SetEndOfFile(h.get())) err = GetLastError();
    if (!err && !FlushFileBuffers(h.get())) err = GetLastError();
    if (!h.close() && !err) err = GetLastError();
    if (err) throw Error(CannotCreate(path, err));
}

} // namespace

void ReplaceWholeFile(const std::string& path, const std::string& content, TReplaceRule rule) {
    if (rule == TReplaceRule::ReplaceOrRewrite) {
        const std::string target = ResolveLinks(path);
        const DWORD a = GetFileAttributesA(target.c_str());
        if (a != INVALID_FILE_ATTRIBUTES && !(a & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY))) {
            std::unique_ptr<TAtomicFile> file;
            try {
                file = std::make_unique<TAtomicFile>(path);
            } catch (const Error&) {
                // No right to make a new file beside it: the file itself is written.
                return RewriteInPlace(path, target, content);
            }
            file->Write(content);
            file->Commit();
            return;
        }
    }
    TAtomicFile file(path);
    file.Write(content);
    file.Commit();
}

bool AppendToFile(const std::string& path, const std::string& bytes) {
    // Append access only: the system puts each write whole at the end of the
    // file, so lines of two processes appending to one log never interleave.
    unique_win_handle h(CreateFileA(path.c_str(), FILE_APPEND_DATA | SYNCHRONIZE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                    nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!h) throw Error(CannotOpen(path, GetLastError()));
    if (bytes.size() > 0xFFFFFFFFu) return false;
    DWORD written = 0;
    bool ok = WriteFile(h.get(), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size();
    if (!h.close()) ok = false;
    return ok;
}

bool DeleteFile(const std::string& path) { return ::DeleteFileA(path.c_str()) != 0; }

std::string WindowsDirectory() {
    // A buffer of 260 characters; a longer folder is reported as a length
    // above 260 and is an error like no folder at all.
    char buf[MAX_PATH + 1] = {};
    const UINT n = GetWindowsDirectoryA(buf, MAX_PATH);
    if (n == 0 || n > MAX_PATH) throw Error(SysText("Unable to retrieve Windows directory"));
    return std::string(buf, n);
}

std::string ExpandFileName(const std::string& path) {
    if (path.empty()) return path;
    std::string buf(MAX_PATH, '\0');
    for (;;) {
        const DWORD n = GetFullPathNameA(path.c_str(), static_cast<DWORD>(buf.size()), buf.data(), nullptr);
        if (n == 0) return path;
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(n + 1);
    }
}

bool IsBareFileName(const std::string& path) { return path.find_first_of("\\:") == std::string::npos; }

bool FileNamesIgnoreCase() { return true; }

} // namespace znx
