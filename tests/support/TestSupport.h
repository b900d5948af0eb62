#pragma once
// Helpers shared by the test suites.

#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace znx::test {

// A fresh temporary folder, removed with everything in it at destruction.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& Path() const { return path_; }
    // The path of a name inside the folder, joined with the platform's delimiter.
    std::string operator/(const std::string& name) const;

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
bool Exists(const std::string& path);

struct ProcessResult {
    int exitCode = -1; // the exit status, or 128 + signal
    std::string out;
    std::string err;
};

// Runs a program with the arguments (argv[0] included) and extra environment
// variables (an empty value removes the variable), waits for it and
// captures its output. Safe to call from several threads at once.
ProcessResult RunProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                         const std::string& workDir = {});

#ifndef _WIN32
// Starts a program as RunProcess does, its output and errors going to this
// process's; its process id (the caller waits for it).
int StartProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env = {},
                 const std::string& workDir = {});
#endif

// Copies the executable into the folder (keeping its mode); returns the copy.
std::string CopyExecutable(const std::string& source, const std::string& dir, const std::string& name = {});

// The log text with the date and time before each ": " replaced by "<T>".
std::string MaskTimestamps(const std::string& log);

// Text with every "\n" turned into "\r\n" (fixtures are written with "\n").
std::string Crlf(const std::string& text);

// True when the Windows build runs under Wine.
bool UnderWine();

// Changes environment variables of this process for a test's time: each
// variable named in the constructor or changed through Set or Unset is put
// back as it was (set, empty or unset) when the object goes. The one place
// where tests change their own environment.
class ScopedEnv {
public:
    explicit ScopedEnv(const std::vector<std::string>& names = {});
    ~ScopedEnv();
    ScopedEnv(const ScopedEnv&) = delete;
    ScopedEnv& operator=(const ScopedEnv&) = delete;

    // Sets the variable to the value, an empty one included (the Windows
    // build has no empty variables: there an empty value removes it).
    void Set(const std::string& name, const std::string& value);
    void Unset(const std::string& name);

private:
    void Keep(const std::string& name);
    std::vector<std::pair<std::string, std::optional<std::string>>> saved_;
};

// Test texts are UTF-8; the system's files and messages are in the system
// code page (UTF-8 on Linux, the ANSI code page on Windows).
std::string Sys(const std::string& utf8);     // UTF-8 -> system code page
std::string Utf8(const std::string& sysText); // system code page -> UTF-8

// The message of the Error the body raises, or "(no error)".
std::string ErrorOf(const std::function<void()>& body);

#ifndef _WIN32
// Runs the body in a child process as the user nobody (when this process is
// root, so that file permissions bind), with the given supplementary groups
// (none by default); its exit code, 100 and up when the switch or the body
// itself failed (102: it raised; the message goes to standard error).
int RunAsNobody(const std::function<int()>& body, const std::vector<unsigned>& groups = {});

// A Unix-domain socket bound at the path (a socket file in the folder); its
// descriptor, or -1 when it could not be made.
int BindUnixSocket(const std::string& path);
#endif

// True on the Windows build: selects the Windows-side variant of tests whose
// expected behaviour differs by platform.
#ifdef _WIN32
inline constexpr bool kWindows = true;
#else
inline constexpr bool kWindows = false;
#endif

} // namespace znx::test
