#pragma once
// The locale under which entry names come back from libarchive when a
// finished archive is read back for its check. The writer stores a name that
// is valid UTF-8 (beyond ASCII) with the ZIP UTF-8 flag and any other name as
// its bytes, without the flag. libarchive converts names by the character
// set of the calling thread's locale; under a C locale with the UTF-8
// character set, flagged names come out as UTF-8 and unflagged ones as their
// bytes, so both compare with what was written. The locale is set per thread,
// the process's own locale untouched. Where the system has no C locale with
// UTF-8, the plain C locale is used.

#include <locale.h>

namespace znx {

// Sets the calling thread's locale for the libarchive calls (the UTF-8 form
// for reading an archive back); restores the thread's previous locale when
// it goes.
class TEntryNameLocale {
public:
    explicit TEntryNameLocale(bool Utf8);
    ~TEntryNameLocale();
    TEntryNameLocale(const TEntryNameLocale&) = delete;
    TEntryNameLocale& operator=(const TEntryNameLocale&) = delete;

private:
    locale_t FPrevious = nullptr;
};

} // namespace znx
