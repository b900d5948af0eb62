#pragma once
// How entry names reach libarchive. A name that is valid UTF-8 is stored
// with the ZIP UTF-8 flag; any other name is stored as its bytes without the
// flag. libarchive decides the flag, and whether it converts a name, by the
// character set of the calling thread's locale; so every libarchive call that
// takes or gives a name runs under a locale chosen here (per thread, the
// process's own locale untouched), and names go in and come out unconverted:
//   - a UTF-8 name under a C locale with the UTF-8 character set;
//   - any other name under the plain C locale, where libarchive never sees
//     it as UTF-8 and leaves its bytes alone.
// Where the system has no C locale with UTF-8, no name gets the flag (every
// name is stored as its bytes).

#include <locale.h>

#include <string_view>

namespace znx {

// Whether the name goes into the archive with the UTF-8 flag.
bool StoredAsUtf8(std::string_view Name);

// Sets the calling thread's locale for the libarchive calls about one name
// (or, with the UTF-8 form, for reading an archive back); restores the
// thread's previous locale when it goes.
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
