/*
 * Names temporaries and reads their owner back: TemporaryName builds ".~<pid>-<six letters or
 * digits>~<name>", and TemporaryOwner strips one or more such prefixes from an entry until the
 * bare name remains, returning the pid or 0, so both must keep the same layout.
 */
#include "platform/files_temporary.h"

#include <atomic>
#include <cctype>
#include <random>

namespace znx::files_detail {

std::string TemporaryName(unsigned long Pid, const std::string& Name) {
    static const char letters[] = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ";
    static std::atomic<unsigned long long> counter{0};
    // Seeded once per thread; the shared counter gives threads of one process different seeds even
    // when random_device repeats a value.
    thread_local std::mt19937_64 random{std::random_device{}() ^ (static_cast<unsigned long long>(Pid) << 32) ^
                                        counter++};
    std::string out = ".~" + std::to_string(Pid) + "-";
    for (int i = 0; i < 6; ++i) out += letters[random() % (sizeof letters - 1)];
    return out + "~" + Name;
}

unsigned long TemporaryOwner(const std::string& Entry, const std::string& Name) {
    // ".~<pid>-<six>~" before the name; a temporary of a temporary (an outside
    // writer that itself writes atomically) counts as one of the name too.
    unsigned long owner = 0;
    size_t at = 0;
    while (Entry.compare(at, std::string::npos, Name) != 0) {
        if (Entry.compare(at, 2, ".~") != 0) return 0;
        size_t i = at + 2;
        unsigned long long pid = 0;
        // At most ten digits; an eleventh leaves a digit, not '-', at i, so the check below
        // returns 0.
        while (i < Entry.size() && i - at - 2 < 10 && Entry[i] >= '0' && Entry[i] <= '9')
            pid = pid * 10 + static_cast<unsigned>(Entry[i++] - '0');
        if (i == at + 2 || pid == 0 || pid > 0xffffffffull || i >= Entry.size() || Entry[i] != '-') return 0;
        ++i;
        for (size_t k = 0; k < 6; ++k, ++i)
            if (i >= Entry.size() || !std::isalnum(static_cast<unsigned char>(Entry[i]))) return 0;
        if (i >= Entry.size() || Entry[i] != '~') return 0;
        // The outermost prefix owns the entry: ".~12-a1b2c3~.~7-x9y8z7~log" checked against "log"
        // gives 12.
        if (owner == 0) owner = static_cast<unsigned long>(pid);
        at = i + 1;
    }
    return owner;
}

} // namespace znx::files_detail
