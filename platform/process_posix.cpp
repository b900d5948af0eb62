/*
 * Keeps the program's command line in a function-local static vector that SetCommandLine fills and
 * ParamCount and ParamStr read, and provides POSIX path helpers: the executable's path from
 * /proc/self/exe, plus extension replacement and directory extraction that treat '/' as the only
 * delimiter.
 */
#include "process.h"

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <limits.h>

#include "error.h"

namespace znx {
namespace {
std::vector<std::string>& Params() {
    static std::vector<std::string> params;
    return params;
}
} // namespace

void SetCommandLine(int argc, char** argv) {
    std::vector<std::string> p;
    p.reserve(static_cast<size_t>(argc > 0 ? argc : 0));
    for (int i = 0; i < argc; ++i) p.emplace_back(argv[i]);
    SetCommandLine(std::move(p));
}

void SetCommandLine(std::vector<std::string> params) { Params() = std::move(params); }

// Element 0 is the program name, so the count excludes it; an empty list gives 0 rather than -1.
int ParamCount() { return Params().empty() ? 0 : static_cast<int>(Params().size()) - 1; }

std::string ParamStr(int index) {
    if (index < 0 || static_cast<size_t>(index) >= Params().size()) return {};
    return Params()[static_cast<size_t>(index)];
}

std::string ExecutablePath() {
    char buf[PATH_MAX + 1];
    // readlink does not add a terminating NUL, so the returned length n bounds the string built
    // below.
    ssize_t n = readlink("/proc/self/exe", buf, PATH_MAX);
    if (n <= 0) throw Error("Cannot determine the executable path: " + std::string(std::strerror(errno)));
    return std::string(buf, static_cast<size_t>(n));
}

char PathDelim() { return '/'; }

std::string ChangeFileExt(const std::string& path, const std::string& ext) {
    size_t nameStart = path.find_last_of(PathDelim());
    nameStart = nameStart == std::string::npos ? 0 : nameStart + 1;
    size_t dot = path.find_last_of('.');
    // A dot before the last '/' belongs to a directory, not to the name: "a.b/c" with ".x" gives
    // "a.b/c.x".
    if (dot == std::string::npos || dot < nameStart) return path + ext;
    return path.substr(0, dot) + ext;
}

std::string ExtractFileDir(const std::string& path) {
    size_t slash = path.find_last_of(PathDelim());
    if (slash == std::string::npos) return {};
    // A file directly under the root keeps "/" as its directory, so "/x" gives "/".
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

} // namespace znx
