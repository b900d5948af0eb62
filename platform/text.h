#pragma once
// Text services: 8-bit strings in the system code page (UTF-8 on Linux, the
// ANSI code page on Windows), case mapping and comparison, trimming, Format.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/error.h"

namespace znx {

// Fixed texts are written in UTF-8 in the sources; SysText converts one to the
// system code page (identity where that is UTF-8).
std::string SysText(std::string_view utf8);

// Name of the system code page ("UTF-8", "1250", ...).
std::string SystemCodePage();

// Locale-aware case mapping of 8-bit text. Letters of the Latin, Greek and
// Cyrillic alphabets fold (Č/č, Ř/ř, Ž/ž, Ů/ů ...); other bytes stay as they are.
std::string AnsiUpperCase(std::string_view text);
std::string AnsiLowerCase(std::string_view text);
// Case-insensitive comparison consistent with AnsiUpperCase.
bool AnsiSameText(std::string_view a, std::string_view b);
int AnsiCompareText(std::string_view a, std::string_view b);

// Folding of the letters a to z only, as the system does for keywords.
std::string UpperCaseAZ(std::string_view text);
bool SameTextAZ(std::string_view a, std::string_view b);

// Leading and trailing blanks and control characters (codes 0 to 32) removed.
std::string Trim(std::string_view text);

// Shared helper: the text between one enclosing pair of double quotes, when the
// text is at least two characters long and starts and ends with one.
std::string Unquote(std::string_view text);

// The system's "%s" / "%d" / "%u" / "%%" formatting of fixed texts.
class FormatArg {
public:
    FormatArg(std::string_view s) : text_(s), isText_(true) {}
    FormatArg(const std::string& s) : text_(s), isText_(true) {}
    FormatArg(const char* s) : text_(s), isText_(true) {}
    FormatArg(long long v) : text_(std::to_string(v)) {}
    FormatArg(int v) : text_(std::to_string(v)) {}
    FormatArg(unsigned v) : text_(std::to_string(v)) {}
    FormatArg(unsigned long v) : text_(std::to_string(v)) {}
    FormatArg(long v) : text_(std::to_string(v)) {}
    FormatArg(unsigned long long v) : text_(std::to_string(v)) {}
    const std::string& Text() const { return text_; }
    bool IsText() const { return isText_; }

private:
    std::string text_;
    bool isText_ = false;
};
std::string FormatV(std::string_view format, const std::vector<FormatArg>& args);
template <typename... Args>
std::string Format(std::string_view format, const Args&... args) {
    return FormatV(format, std::vector<FormatArg>{FormatArg(args)...});
}

// ---- The text codec ------------------------------------------------------
// Every conversion between UTF-8, UTF-16 and the 8-bit code pages goes
// through these functions, and each caller says what happens to input that
// is not valid in its encoding (or a character the target cannot hold):
//   Strict  - raise TTextError naming the position of the first such input;
//   Replace - put U+FFFD in its place (one per maximal invalid subsequence of
//             UTF-8, one per unpaired surrogate, one per undefined byte of a
//             code page) or, when encoding into a code page, "?".
// Valid UTF-8 here is the shortest form, no surrogates, at most U+10FFFF.
enum class TTextPolicy { Strict, Replace };

// The input of a strict conversion is invalid at Position (a byte offset
// for 8-bit input, a UTF-16 unit offset for UTF-16 input). The message names
// the encoding and the position, never the text itself.
class TTextError : public Error {
public:
    TTextError(const std::string& Encoding, size_t Position, bool Unrepresentable);
    const std::string& Encoding() const { return FEncoding; }
    size_t Position() const { return FPosition; }

private:
    std::string FEncoding;
    size_t FPosition;
};

// Code page numbers as Windows counts them.
constexpr unsigned kCodePageUtf8 = 65001;

// One UTF-8 sequence at text[i]: true with its code point and length, or
// false with len = the length of the maximal invalid subsequence (>= 1).
bool DecodeUtf8At(std::string_view text, size_t i, char32_t& cp, size_t& len);
// Appends the code point in UTF-8.
void AppendUtf8(std::string& out, char32_t cp);
// Position of the first invalid byte or unpaired surrogate; npos if none.
size_t FindInvalidUtf8(std::string_view text);
size_t FindInvalidUtf16(std::u16string_view text);

std::u16string Utf8ToUtf16(std::string_view text, TTextPolicy policy);
std::string Utf16ToUtf8(std::u16string_view text, TTextPolicy policy);

// UTF-16LE held as bytes (the registry's string data). An odd last byte is
// invalid input at that byte.
std::u16string Utf16LeBytesToUtf16(std::string_view bytes, TTextPolicy policy);
std::string Utf16ToUtf16LeBytes(std::u16string_view text);

// Code pages: UTF-8 (65001) and the single-byte pages 437, 852, 866, 874,
// 1250-1258, 28591 (ISO 8859-1) and 28592 (ISO 8859-2); on Windows also
// whatever the system converts (its multi-byte ANSI code pages).
bool CodePageSupported(unsigned codePage);
// "1250", "cp1250", "windows-1250", "utf-8", "iso-8859-2" ... (any case);
// false for a name the codec does not know.
bool CodePageFromName(std::string_view name, unsigned& codePage);
std::u16string CodePageToUtf16(std::string_view bytes, unsigned codePage, TTextPolicy policy);
std::string Utf16ToCodePage(std::u16string_view text, unsigned codePage, TTextPolicy policy);
// The same through UTF-8 (re-coding a file's text, for instance).
std::string CodePageToUtf8(std::string_view bytes, unsigned codePage, TTextPolicy policy);
std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage, TTextPolicy policy);

// The system code page of 8-bit text: UTF-8 on Linux, the ANSI code page
// (GetACP) on Windows.
unsigned AnsiCodePage();
std::u16string AnsiToUtf16(std::string_view text, TTextPolicy policy);
std::string Utf16ToAnsi(std::u16string_view text, TTextPolicy policy);

#if defined(_WIN32)
// The same for the system's wide-character calls (wchar_t is UTF-16 there).
std::wstring AnsiToWide(std::string_view text, TTextPolicy policy);
std::string WideToAnsi(std::wstring_view text, TTextPolicy policy);
#endif

// Integer text as the system reads it: optional sign, decimal, or hexadecimal
// after "$" or "0x"/"0X". False when the text is no valid 32-bit integer.
bool TryStrToInt(std::string_view text, int32_t& value);

} // namespace znx

namespace znx {
// The decimal separator of the user's number format (LC_NUMERIC). Tests may
// pin it with SetDecimalSeparatorOverride ('\0' lifts the override).
char DecimalSeparator();
void SetDecimalSeparatorOverride(char separator);
} // namespace znx

namespace znx {
// The reverse of SysText: text in the system code page as UTF-8 (identity
// where the system code page is UTF-8). Used where text leaves the system
// code page, e.g. for wide-character system calls or for comparing with
// UTF-8 fixed texts.
std::string SysTextToUtf8(std::string_view sysText);
} // namespace znx
