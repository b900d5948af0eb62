// Text services on Windows: 8-bit text is in the ANSI code page (GetACP).
// Case mapping and comparison are the system's own (CharUpperBuffA,
// CharLowerBuffA, CompareStringA), so letters fold as Windows folds them in
// that code page (Č/č, Ř/ř, Ž/ž in Windows-1250).
#include "text.h"

#include "platform/text_codepages.h"

#include <windows.h>

#include <limits>
#include <stdexcept>

namespace znx {
namespace {

bool IsAscii(std::string_view text) {
    for (char c : text)
        if (static_cast<unsigned char>(c) & 0x80) return false;
    return true;
}

int CompareIgnoringCase(std::string_view a, std::string_view b) {
    if (a.size() > static_cast<size_t>(std::numeric_limits<int>::max()) ||
        b.size() > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long for comparison");
    const int r = CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, a.data(), static_cast<int>(a.size()), b.data(),
                                 static_cast<int>(b.size()));
    return r - CSTR_EQUAL; // CSTR_LESS_THAN / CSTR_EQUAL / CSTR_GREATER_THAN -> -1 / 0 / 1
}

} // namespace

std::string SysText(std::string_view utf8) {
    if (IsAscii(utf8)) return std::string(utf8);
    return Utf8ToCodePage(utf8, AnsiCodePage(), TTextPolicy::Replace);
}

std::string SysTextToUtf8(std::string_view sysText) {
    if (IsAscii(sysText)) return std::string(sysText);
    return CodePageToUtf8(sysText, AnsiCodePage(), TTextPolicy::Replace);
}

unsigned AnsiCodePage() { return GetACP(); }

std::string SystemCodePage() {
    const UINT cp = GetACP();
    return cp == CP_UTF8 ? std::string("UTF-8") : std::to_string(cp);
}

std::string AnsiUpperCase(std::string_view text) {
    std::string out(text);
    if (!out.empty()) CharUpperBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

std::string AnsiLowerCase(std::string_view text) {
    std::string out(text);
    if (!out.empty()) CharLowerBuffA(out.data(), static_cast<DWORD>(out.size()));
    return out;
}

int AnsiCompareText(std::string_view a, std::string_view b) { return CompareIgnoringCase(a, b); }

bool AnsiSameText(std::string_view a, std::string_view b) { return CompareIgnoringCase(a, b) == 0; }

namespace {
char g_decimalOverride = '\0';
}
void SetDecimalSeparatorOverride(char separator) { g_decimalOverride = separator; }
char DecimalSeparator() {
    if (g_decimalOverride) return g_decimalOverride;
    static const char sep = [] {
        char buf[8] = {};
        const int n = GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, buf, sizeof buf);
        return (n == 2 && buf[0]) ? buf[0] : '.'; // one character and its terminator
    }();
    return sep;
}

} // namespace znx

namespace znx::codepages {

// The multi-byte ANSI code pages (932, 936, 949, 950 ...) have no table in
// the codec; the system converts them.
bool SystemSupports(unsigned codePage) { return !Find(codePage) && IsValidCodePage(codePage); }

namespace {

int CheckedLength(size_t size) {
    if (size > static_cast<size_t>(std::numeric_limits<int>::max()))
        throw std::length_error("text too long for conversion");
    return static_cast<int>(size);
}

// The position of the first character of bytes the code page cannot decode.
size_t FirstUndecodable(std::string_view bytes, unsigned codePage) {
    for (size_t i = 0; i < bytes.size();) {
        const size_t len = IsDBCSLeadByteEx(codePage, static_cast<BYTE>(bytes[i])) && i + 1 < bytes.size() ? 2 : 1;
        wchar_t w[2];
        if (MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data() + i, static_cast<int>(len), w, 2) <= 0)
            return i;
        i += len;
    }
    return 0;
}

} // namespace

bool SystemDecode(std::string_view bytes, unsigned codePage, bool strict, std::u16string& out) {
    if (!SystemSupports(codePage)) return false;
    out.clear();
    if (bytes.empty()) return true;
    const DWORD flags = strict ? MB_ERR_INVALID_CHARS : 0;
    const int n = MultiByteToWideChar(codePage, flags, bytes.data(), CheckedLength(bytes.size()), nullptr, 0);
    if (n <= 0) {
        if (strict) throw TTextError("code page " + std::to_string(codePage), FirstUndecodable(bytes, codePage), false);
        return true;
    }
    std::wstring wide(static_cast<size_t>(n), L'\0');
    MultiByteToWideChar(codePage, flags, bytes.data(), CheckedLength(bytes.size()), wide.data(), n);
    out.assign(wide.begin(), wide.end());
    return true;
}

bool SystemEncode(std::u16string_view text, unsigned codePage, bool strict, std::string& out) {
    if (!SystemSupports(codePage)) return false;
    out.clear();
    if (text.empty()) return true;
    const std::wstring wide(text.begin(), text.end());
    // Characters are encoded one by one so a strict failure knows its place.
    for (size_t i = 0; i < wide.size();) {
        const size_t len = wide[i] >= 0xD800 && wide[i] <= 0xDBFF && i + 1 < wide.size() ? 2 : 1;
        char buf[8];
        BOOL usedDefault = FALSE;
        const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, wide.data() + i, static_cast<int>(len), buf,
                                          sizeof buf, nullptr, &usedDefault);
        if (n <= 0 || usedDefault) {
            if (strict) throw TTextError("code page " + std::to_string(codePage), i, true);
            out += '?';
        } else {
            out.append(buf, static_cast<size_t>(n));
        }
        i += len;
    }
    return true;
}

} // namespace znx::codepages
