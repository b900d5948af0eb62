/*
 * Switches the calling thread to a C locale, using the UTF-8 character set when the system has
 * one, for as long as a TEntryNameLocale lives, and restores the previous locale afterwards.
 */
#include "archiver/EntryNames.h"

#include <initializer_list>

namespace znx {
namespace {

// The two locales, made once for the life of the process.
locale_t PlainLocale() {
    static const locale_t plain = ::newlocale(LC_ALL_MASK, "C", nullptr);
    return plain;
}

locale_t Utf8Locale() {
    static const locale_t utf8 = [] {
        // The first of these names the system knows is used; if none is known, the result is null.
        for (const char* name : {"C.UTF-8", "C.utf8", "en_US.UTF-8"})
            if (locale_t l = ::newlocale(LC_ALL_MASK, name, nullptr)) return l;
        return static_cast<locale_t>(nullptr);
    }();
    return utf8;
}

} // namespace

TEntryNameLocale::TEntryNameLocale(bool Utf8) {
    locale_t wanted = Utf8 && Utf8Locale() ? Utf8Locale() : PlainLocale();
    // If no locale could be made, nothing changes and the destructor restores nothing.
    if (wanted) FPrevious = ::uselocale(wanted);
}

TEntryNameLocale::~TEntryNameLocale() {
    if (FPrevious) ::uselocale(FPrevious);
}

} // namespace znx
