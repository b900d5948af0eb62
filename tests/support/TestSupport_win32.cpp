// Temporary folders and child processes on Windows.
#include "TestSupport.h"

#include <windows.h>

#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <vector>

namespace fs = std::filesystem;

namespace znx::test {

// Wine's ntdll exports wine_get_version, and this returns true only when that export is present.
bool UnderWine() {
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    return ntdll && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

// Each name joins the process id, the tick count modulo 100000 and a counter that grows with each
// attempt. A name that already exists is retried, up to 1000 times. Any other CreateDirectory
// error ends the loop with an exception.
TempDir::TempDir() {
    char base[MAX_PATH + 1] = {};
    const DWORD n = GetTempPathA(MAX_PATH, base);
    if (n == 0 || n > MAX_PATH) throw std::runtime_error("GetTempPath failed");
    std::string dir(base, n);
    if (dir.back() != '\\') dir += '\\';
    static unsigned counter = 0;
    for (int attempt = 0; attempt < 1000; ++attempt) {
        std::string candidate = dir + "znxtest." + std::to_string(GetCurrentProcessId()) + "." +
                                std::to_string(GetTickCount() % 100000) + "." + std::to_string(counter++);
        if (CreateDirectoryA(candidate.c_str(), nullptr)) {
            path_ = candidate;
            return;
        }
        if (GetLastError() != ERROR_ALREADY_EXISTS) break;
    }
    throw std::runtime_error("cannot create a temporary folder in " + dir);
}

TempDir::~TempDir() {
    std::error_code ec;
    // Read-only files of a test would stop the removal.
    for (auto it = fs::recursive_directory_iterator(path_, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec))
        SetFileAttributesA(it->path().string().c_str(), FILE_ATTRIBUTE_NORMAL);
    // Errors go into ec and are ignored, so a folder that cannot be fully removed does not throw
    // from the destructor.
    fs::remove_all(path_, ec);
}

namespace {

// One argument quoted by the rules the C runtime splits a command line by.
std::string QuoteArgument(const std::string& arg) {
    if (!arg.empty() && arg.find_first_of(" \t\n\v\"") == std::string::npos) return arg;
    std::string out = "\"";
    for (size_t i = 0;; ++i) {
        size_t backslashes = 0;
        while (i < arg.size() && arg[i] == '\\') {
            ++i;
            ++backslashes;
        }
        if (i == arg.size()) {
            out.append(backslashes * 2, '\\');
            break;
        }
        if (arg[i] == '"') {
            out.append(backslashes * 2 + 1, '\\');
            out += '"';
        } else {
            out.append(backslashes, '\\');
            out += arg[i];
        }
    }
    return out + "\"";
}

// The current environment with the changes (an empty value removes one).
std::string EnvironmentBlock(const std::map<std::string, std::string>& changes) {
    // Keys compare without regard to case, as Windows variable names do, so a change to "path"
    // replaces "PATH". The block comes out sorted by name, ignoring case.
    std::map<std::string, std::string, bool (*)(const std::string&, const std::string&)> vars(
        [](const std::string& a, const std::string& b) { return _stricmp(a.c_str(), b.c_str()) < 0; });
    char* env = GetEnvironmentStringsA();
    for (const char* p = env; p && *p; p += std::strlen(p) + 1) {
        std::string entry(p);
        const size_t eq = entry.find('=', 1); // "=C:=C:\..." entries start with '='
        if (eq != std::string::npos) vars[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    if (env) FreeEnvironmentStringsA(env);
    for (const auto& [k, v] : changes) {
        if (v.empty())
            vars.erase(k);
        else
            vars[k] = v;
    }
    // Each entry ends with a null character, and one more null ends the block.
    std::string block;
    for (const auto& [k, v] : vars) {
        block += k + "=" + v;
        block += '\0';
    }
    block += '\0';
    return block;
}

// Appends what the pipe holds now, without waiting for more.
void TakeAvailable(HANDLE h, std::string& s) {
    char buf[4096];
    DWORD avail = 0;
    // Reads at most what PeekNamedPipe reports as waiting, so the loop never blocks. A failed peek
    // or read ends it.
    while (PeekNamedPipe(h, nullptr, 0, nullptr, &avail, nullptr) && avail > 0) {
        DWORD n = 0;
        if (!::ReadFile(h, buf, avail < sizeof buf ? avail : static_cast<DWORD>(sizeof buf), &n, nullptr) || n == 0)
            break;
        s.append(buf, n);
    }
}

} // namespace

ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                         const std::string& workDir) {
    // No handle is created inheritable: the child's three are marked so just
    // before the start and named in its handle list, so that a process that
    // another thread starts meanwhile does not get these pipes.
    HANDLE outRead, outWrite, errRead, errWrite;
    if (!CreatePipe(&outRead, &outWrite, nullptr, 0)) throw std::runtime_error("CreatePipe failed");
    if (!CreatePipe(&errRead, &errWrite, nullptr, 0)) {
        CloseHandle(outRead);
        CloseHandle(outWrite);
        throw std::runtime_error("CreatePipe failed");
    }
    HANDLE nul =
        CreateFileA("NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    // The child inherits only these handles when the list below is accepted.
    std::vector<HANDLE> handles{outWrite, errWrite};
    if (nul != INVALID_HANDLE_VALUE) handles.push_back(nul);
    for (HANDLE h : handles) SetHandleInformation(h, HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    SIZE_T listSize = 0;
    // The first call only reports the buffer size. If the list cannot be built, listed is false
    // and the process starts without a list, inheriting every inheritable handle of this process.
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> listBuffer(listSize);
    auto* list = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(listBuffer.data());
    const bool listed = InitializeProcThreadAttributeList(list, 1, 0, &listSize) &&
                        UpdateProcThreadAttribute(list, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles.data(),
                                                  handles.size() * sizeof(HANDLE), nullptr, nullptr);

    std::string cmd;
    // Arguments are quoted and joined with single spaces. The string stays writable because
    // CreateProcessA may change its command-line buffer.
    for (const auto& a : argv) cmd += (cmd.empty() ? "" : " ") + QuoteArgument(a);
    std::string block = EnvironmentBlock(env);
    STARTUPINFOEXA si{};
    si.StartupInfo.cb = listed ? sizeof si : sizeof si.StartupInfo;
    si.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    si.StartupInfo.hStdInput = nul;
    si.StartupInfo.hStdOutput = outWrite;
    si.StartupInfo.hStdError = errWrite;
    si.lpAttributeList = listed ? list : nullptr;
    PROCESS_INFORMATION pi{};
    // argv[0] is used as the program's path, with no search. Without CREATE_UNICODE_ENVIRONMENT
    // the block is read in the ANSI code page. DETACHED_PROCESS gives the child no console.
    const BOOL started = CreateProcessA(argv.at(0).c_str(), cmd.data(), nullptr, nullptr, TRUE,
                                        DETACHED_PROCESS | (listed ? EXTENDED_STARTUPINFO_PRESENT : 0), block.data(),
                                        workDir.empty() ? nullptr : workDir.c_str(), &si.StartupInfo, &pi);
    // Read now, before the calls below can overwrite the error code.
    const DWORD startError = GetLastError();
    if (listed) DeleteProcThreadAttributeList(list);
    // The child holds its own copies of these handles, so this process closes its write ends and
    // NUL right after the start.
    CloseHandle(outWrite);
    CloseHandle(errWrite);
    if (nul != INVALID_HANDLE_VALUE) CloseHandle(nul);
    ProcessResult r;
    if (!started) {
        CloseHandle(outRead);
        CloseHandle(errRead);
        // 127 matches the exit code of a failed exec on the posix side; the reason goes in err.
        r.exitCode = 127;
        r.err = "cannot start " + argv[0] + " (error " + std::to_string(startError) + ")";
        return r;
    }
    // The output is collected until the process ends, not until the pipes
    // close: a helper process the system starts on the child's behalf (under
    // Wine the desktop process) may inherit the pipes and hold them open.
    for (;;) {
        // Both pipes are drained after each 5 ms wait, so neither fills up and stalls a child that
        // writes a lot.
        const DWORD w = WaitForSingleObject(pi.hProcess, 5);
        TakeAvailable(outRead, r.out);
        TakeAvailable(errRead, r.err);
        if (w != WAIT_TIMEOUT) break;
    }
    // Picks up output written between the last drain and the end of the process.
    TakeAvailable(outRead, r.out);
    TakeAvailable(errRead, r.err);
    CloseHandle(outRead);
    CloseHandle(errRead);
    DWORD code = 0;
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hProcess);
    CloseHandle(pi.hThread);
    r.exitCode = static_cast<int>(code);
    return r;
}

} // namespace znx::test
