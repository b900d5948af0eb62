/*
 * Test helpers for both platforms: whole-file reads and writes, copying an executable with a fixed
 * mode, making log text comparable to fixtures, turning a thrown Error into its message, and
 * undoing environment changes. ScopedEnv saves a variable's state once, before its first change.
 * Its destructor then replays the saved states, newest first, through Set and Unset.
 */
#include "TestSupport.h"

#include "platform/error.h"
#include "platform/process.h"
#include "platform/text.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace znx::test {

std::string TempDir::operator/(const std::string& name) const { return path_ + PathDelim() + name; }

std::string Sys(const std::string& utf8) { return SysText(utf8); }
std::string Utf8(const std::string& sysText) { return SysTextToUtf8(sysText); }

// Binary mode returns line ends exactly as stored. Throws when the file cannot be opened.
std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) throw std::runtime_error("cannot read " + path);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// Any existing file is truncated, and the content is written byte for byte.
void WriteFile(const std::string& path, const std::string& content) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    if (!out) throw std::runtime_error("cannot write " + path);
    out << content;
}

bool Exists(const std::string& path) { return fs::exists(path); }

// An empty name keeps the source's file name, so copying "/a/prog" into "/t" gives "/t/prog". The
// mode is set to rwxr-xr-x, not copied from the source.
std::string CopyExecutable(const std::string& source, const std::string& dir, const std::string& name) {
    fs::path target = fs::path(dir) / (name.empty() ? fs::path(source).filename() : fs::path(name));
    fs::copy_file(source, target, fs::copy_options::overwrite_existing);
    fs::permissions(target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    return target.string();
}

std::string MaskTimestamps(const std::string& log) {
    // ISO form (the C locale), or a regional short date such as "7. 1. 2025"
    // or "1/7/2025" with an optional long time such as "9:05:03" or "9:05:03 AM".
    static const std::regex stamp(
        R"((^|\n)(\d{4}-\d{2}-\d{2}|\d{1,2}[./-] ?\d{1,2}[./-] ?\d{4})( \d{1,2}:\d{2}:\d{2}( [AP]M)?)?: )");
    // A stamp is replaced only at the start of the text or right after a newline, and only when ":
    // " follows it directly. $1 puts the newline back.
    return std::regex_replace(log, stamp, "$1<T>: ");
}

// Text that already holds "\r\n" gains a second "\r".
std::string Crlf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Only Error is caught; any other exception passes out of this function.
std::string ErrorOf(const std::function<void()>& body) {
    try {
        body();
    } catch (const Error& e) {
        return e.Message();
    }
    return "(no error)";
}

ScopedEnv::ScopedEnv(const std::vector<std::string>& names) {
    for (const std::string& name : names) Keep(name);
}

// A name that is already kept returns early. The saved state is therefore the one from before the
// first change, and the destructor restores that state rather than a later value.
void ScopedEnv::Keep(const std::string& name) {
    for (const auto& kept : saved_)
        if (kept.first == name) return;
    const char* value = std::getenv(name.c_str());
    saved_.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
}

void ScopedEnv::Set(const std::string& name, const std::string& value) {
    Keep(name);
#ifdef _WIN32
    _putenv_s(name.c_str(), value.c_str());
#else
    ::setenv(name.c_str(), value.c_str(), 1);
#endif
}

void ScopedEnv::Unset(const std::string& name) {
    Keep(name);
#ifdef _WIN32
    _putenv_s(name.c_str(), "");
#else
    ::unsetenv(name.c_str());
#endif
}

// Set and Unset call Keep, which finds each name already saved and returns. So saved_ does not
// grow while this loop iterates over it.
ScopedEnv::~ScopedEnv() {
    for (auto kept = saved_.rbegin(); kept != saved_.rend(); ++kept) {
        if (kept->second)
            Set(kept->first, *kept->second);
        else
            Unset(kept->first);
    }
}

} // namespace znx::test
