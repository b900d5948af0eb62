#include "platform/files_temporary.h"

#include <atomic>
#include <cctype>
#include <random>

namespace znx::files_detail {

std::string TemporaryName(unsigned long Pid, const std::string& Name) {
    static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static std::atomic<unsigned long long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}() ^ (static_cast<unsigned long long>(Pid) << 32) ^
                                        counter++};
    std::string out = ".~" + std::to_string(Pid) + "-";
    for (int i = 0; i < 6; ++i) out += letters[random() % (sizeof letters - 1)];
    return out + "~" + Name;
}

unsigned long TemporaryOwner(const std::string& Entry, const std::string& Name) {
    const std::string tail = "~" + Name;
    if (Entry.size() < 2 + 1 + 1 + 6 + tail.size() || Entry.compare(0, 2, ".~") != 0 ||
        Entry.compare(Entry.size() - tail.size(), std::string::npos, tail) != 0)
        return 0;
    const std::string middle = Entry.substr(2, Entry.size() - tail.size() - 2); // "<pid>-<six>"
    const size_t dash = middle.find('-');
    if (dash == std::string::npos || dash == 0 || dash > 10 || middle.size() - dash - 1 != 6) return 0;
    unsigned long long pid = 0;
    for (size_t i = 0; i < dash; ++i) {
        if (middle[i] < '0' || middle[i] > '9') return 0;
        pid = pid * 10 + static_cast<unsigned>(middle[i] - '0');
    }
    for (size_t i = dash + 1; i < middle.size(); ++i)
        if (!std::isalnum(static_cast<unsigned char>(middle[i]))) return 0;
    return pid > 0 && pid <= 0xffffffffull ? static_cast<unsigned long>(pid) : 0;
}

} // namespace znx::files_detail
