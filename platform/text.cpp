/*
 * Implements the 8-bit text helpers and the codec between UTF-8, UTF-16, UTF-16LE byte strings and
 * single-byte code pages. Each conversion decodes one code point at a time with DecodeUtf8At or
 * DecodeUtf16At and writes it with AppendUtf8, AppendUtf16 or a single-byte lookup, so UTF-16
 * links code pages and UTF-8. Pages with a table in codepages are mapped here byte by byte; other
 * pages go to codepages::SystemDecode and SystemEncode, and a page neither can handle raises
 * Error. The TTextPolicy of each call decides whether bad input throws TTextError at its position
 * or is replaced by U+FFFD or '?'.
 */
#include "text.h"

#include "platform/text_codepages.h"

#include <cstdlib>
#include <stdexcept>

namespace znx {

// Only ASCII a to z change; bytes 0x80 and above, including every byte of a UTF-8 sequence, are
// copied as they are, so the result keeps the input's length.
std::string UpperCaseAZ(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

// Lengths are compared first, and only ASCII letters fold, so "é" and "É" compare unequal.
bool SameTextAZ(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z') x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z') y = static_cast<char>(y - 'a' + 'A');
        if (x != y) return false;
    }
    return true;
}

// Bytes are cast to unsigned so UTF-8 bytes 0x80 and above count as text, not blanks; an empty or
// all-blank input gives an empty string.
std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
    while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
    return std::string(text.substr(b, e - b));
}

// Strips only one pair: ""x"" gives "x", a lone " is returned unchanged and "" gives an empty
// string.
std::string Unquote(std::string_view text) {
    if (text.size() >= 2 && text.front() == '"' && text.back() == '"')
        return std::string(text.substr(1, text.size() - 2));
    return std::string(text);
}

// %s, %d and %u all insert the next argument's Text(), whatever its kind, so Format("%s=%d", "n",
// 5) gives "n=5". Surplus arguments are ignored.
std::string FormatV(std::string_view format, const std::vector<FormatArg>& args) {
    std::string out;
    out.reserve(format.size() + 32);
    size_t next = 0;
    for (size_t i = 0; i < format.size(); ++i) {
        char c = format[i];
        // A '%' at the very end is copied as is, so "50%" stays "50%".
        if (c != '%' || i + 1 == format.size()) {
            out += c;
            continue;
        }
        char conversion = format[++i];
        if (conversion == '%') {
            out += '%';
        } else if (conversion == 's' || conversion == 'd' || conversion == 'u') {
            // Too few arguments throw std::invalid_argument naming the whole format, instead of
            // leaving a placeholder.
            if (next >= args.size())
                throw std::invalid_argument("Format: too few arguments for \"" + std::string(format) + "\"");
            out += args[next++].Text();
        } else {
            // Any other conversion, such as "%x", is copied unchanged and consumes no argument.
            out += '%';
            out += conversion;
        }
    }
    return out;
}

// The sign comes before the "$" or "0x" prefix. An empty text, a bare sign, or "$" with no digits
// after it fails.
bool TryStrToInt(std::string_view text, int32_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    } else if (text.size() - i > 2 && text[i] == '0' && (text[i + 1] == 'x' || text[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i == text.size()) return false;
    unsigned long long acc = 0;
    for (; i < text.size(); ++i) {
        char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        acc = acc * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
        // Checked after every digit, so acc stays below 2^36 and cannot wrap; any value wider than
        // 32 bits fails.
        if (acc > 0xFFFFFFFFull) return false;
    }
    if (base == 10) {
        // The decimal range is -2147483648 to 2147483647. "-2147483648" passes because the
        // negation is done in 64 bits before narrowing.
        if (negative ? acc > 2147483648ull : acc > 2147483647ull) return false;
        long long v = negative ? -static_cast<long long>(acc) : static_cast<long long>(acc);
        value = static_cast<int32_t>(v);
    } else {
        // Hexadecimal covers the whole 32-bit pattern: $FFFFFFFF is -1.
        uint32_t bits = static_cast<uint32_t>(acc);
        // A sign negates the bit pattern modulo 2^32: "-$1" gives 0xFFFFFFFF, which is -1, and
        // "$80000000" gives INT32_MIN.
        if (negative) bits = 0u - bits;
        value = static_cast<int32_t>(bits);
    }
    return true;
}

// ---- the text codec ---------------------------------------------------------

TTextError::TTextError(const std::string& Encoding, size_t Position, bool Unrepresentable)
    : Error(Unrepresentable ? Format("The character at position %d cannot be written in %s", Position, Encoding)
                            : Format("The text is not valid %s at position %d", Encoding, Position)),
      FEncoding(Encoding), FPosition(Position) {}

namespace {

// Names the encoding in TTextError messages: 65001 gives "UTF-8", 1250 gives "code page 1250".
std::string CodePageName(unsigned codePage) {
    if (codePage == kCodePageUtf8) return "UTF-8";
    return "code page " + std::to_string(codePage);
}

// Reports input that is not valid in the encoding (Unrepresentable false) and never returns.
[[noreturn]] void Invalid(const std::string& encoding, size_t position) { throw TTextError(encoding, position, false); }

} // namespace

// The caller must ensure i < s.size(). Lead bytes 80 to C1 and F5 to FF fail with len 1; C0 and C1
// could only start overlong forms.
bool DecodeUtf8At(std::string_view s, size_t i, char32_t& cp, size_t& len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
        cp = b0;
        len = 1;
        return true;
    }
    // The ranges of the second byte per lead byte; the others are 80..BF.
    unsigned need, lo = 0x80, hi = 0xBF;
    if (b0 >= 0xC2 && b0 <= 0xDF)
        need = 1, cp = b0 & 0x1Fu;
    else if (b0 >= 0xE0 && b0 <= 0xEF)
        need = 2, cp = b0 & 0x0Fu;
    else if (b0 >= 0xF0 && b0 <= 0xF4)
        need = 3, cp = b0 & 0x07u;
    else {
        len = 1;
        return false;
    }
    if (b0 == 0xE0)
        lo = 0xA0; // no overlong forms
    else if (b0 == 0xED)
        hi = 0x9F; // no surrogates
    else if (b0 == 0xF0)
        lo = 0x90; // no overlong forms
    else if (b0 == 0xF4)
        hi = 0x8F; // nothing above U+10FFFF
    // len counts the bytes accepted so far, so on failure it covers the maximal invalid prefix.
    // For E2 82 41 the loop accepts 82 (len 2) and rejects 41, and the caller resumes at 41 after
    // one replacement for E2 82.
    len = 1;
    for (unsigned k = 1; k <= need; ++k) {
        // A sequence cut off by the end of the text fails the same way, with len covering the
        // bytes present.
        if (i + k >= s.size()) return false;
        const auto t = static_cast<unsigned char>(s[i + k]);
        if (k == 1 ? (t < lo || t > hi) : (t & 0xC0) != 0x80) return false;
        cp = (cp << 6) | (t & 0x3Fu);
        len = k + 1;
    }
    return true;
}

// Picks the form by magnitude: U+20AC gives E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// Returns the offset where the first invalid sequence starts, not the offset of the byte within it
// that failed.
size_t FindInvalidUtf8(std::string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len;
        if (!DecodeUtf8At(text, i, cp, len)) return i;
        i += len;
    }
    return std::string_view::npos;
}

namespace {

bool High(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool Low(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// One code point of UTF-16 at text[i]; false for an unpaired surrogate.
bool DecodeUtf16At(std::u16string_view s, size_t i, char32_t& cp, size_t& len) {
    cp = s[i];
    len = 1;
    // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D << 10) +
    // 0x200 = U+1F600, with len 2.
    if (High(cp) && i + 1 < s.size() && Low(s[i + 1])) {
        cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00u);
        len = 2;
        return true;
    }
    // An unpaired surrogate of either kind fails with len 1, so each one gets its own replacement.
    return !High(cp) && !Low(cp);
}

void AppendUtf16(std::u16string& out, char32_t cp) {
    // Splits code points above the BMP: U+1F600 minus 0x10000 is 0xF600, giving D83D and DE00.
    if (cp >= 0x10000) {
        cp -= 0x10000;
        out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
        out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
        out.push_back(static_cast<char16_t>(cp));
    }
}

} // namespace

size_t FindInvalidUtf16(std::u16string_view text) {
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len;
        if (!DecodeUtf16At(text, i, cp, len)) return i;
        i += len;
    }
    return std::u16string_view::npos;
}

std::u16string Utf8ToUtf16(std::string_view s, TTextPolicy policy) {
    std::u16string out;
    // s.size() units are enough: each UTF-8 sequence of 1 to 4 bytes, and each invalid
    // subsequence, yields no more units than it has bytes.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        size_t len;
        if (!DecodeUtf8At(s, i, cp, len)) {
            // Strict stops at the byte offset of the first invalid sequence; Replace writes one
            // U+FFFD for it and skips its len bytes.
            if (policy == TTextPolicy::Strict) Invalid("UTF-8", i);
            cp = 0xFFFD;
        }
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

std::string Utf16ToUtf8(std::u16string_view s, TTextPolicy policy) {
    std::string out;
    // Only a starting guess; non-ASCII text grows the string beyond it.
    out.reserve(s.size());
    for (size_t i = 0; i < s.size();) {
        char32_t cp;
        size_t len;
        if (!DecodeUtf16At(s, i, cp, len)) {
            if (policy == TTextPolicy::Strict) Invalid("UTF-16", i);
            cp = 0xFFFD;
        }
        AppendUtf8(out, cp);
        i += len;
    }
    return out;
}

std::u16string Utf16LeBytesToUtf16(std::string_view bytes, TTextPolicy policy) {
    std::u16string units;
    units.reserve(bytes.size() / 2 + 1);
    // Units are read low byte first. A trailing odd byte is left out of this loop and handled
    // below.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        units.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) |
                                              (static_cast<unsigned char>(bytes[i + 1]) << 8)));
    if (policy == TTextPolicy::Strict) {
        // In strict mode an unpaired surrogate is reported before an odd length, at the byte
        // offset bad * 2.
        const size_t bad = FindInvalidUtf16(units);
        if (bad != std::u16string_view::npos) Invalid("UTF-16", bad * 2);
        if (bytes.size() % 2 != 0) Invalid("UTF-16", bytes.size() - 1);
        return units;
    }
    // The replacement for the odd byte is added before the cleanup pass; U+FFFD is not a
    // surrogate, so the pass keeps it. Bytes 41 00 42 give "A" and then U+FFFD.
    if (bytes.size() % 2 != 0) units.push_back(u'\xFFFD');
    // Unpaired surrogates become U+FFFD.
    std::u16string out;
    out.reserve(units.size());
    for (size_t i = 0; i < units.size();) {
        char32_t cp;
        size_t len;
        if (!DecodeUtf16At(units, i, cp, len)) cp = 0xFFFD;
        AppendUtf16(out, cp);
        i += len;
    }
    return out;
}

// Writes each unit low byte first without validation, so unpaired surrogates pass through
// unchanged.
std::string Utf16ToUtf16LeBytes(std::u16string_view text) {
    std::string out;
    out.reserve(text.size() * 2);
    for (char16_t u : text) {
        out += static_cast<char>(u & 0xFF);
        out += static_cast<char>(u >> 8);
    }
    return out;
}

bool CodePageSupported(unsigned codePage) {
    // The codec's own tables are consulted before the system.
    return codePage == kCodePageUtf8 || codepages::Find(codePage) || codepages::SystemSupports(codePage);
}

bool CodePageFromName(std::string_view name, unsigned& codePage) {
    // Names are trimmed and folded for a to z only, so " windows-1250 " and "WINDOWS-1250" match
    // alike.
    const std::string folded = UpperCaseAZ(Trim(name));
    if (folded == "UTF-8" || folded == "UTF8" || folded == "65001") {
        codePage = kCodePageUtf8;
        return true;
    }
    for (auto p = codepages::begin(); p != codepages::end(); ++p) {
        // A table page matches by its number as text or by either of its two names.
        if (folded == std::to_string(p->Number) || folded == UpperCaseAZ(p->Names[0]) ||
            folded == UpperCaseAZ(p->Names[1])) {
            codePage = p->Number;
            return true;
        }
    }
    int32_t number = 0;
    // The fallback needs a leading digit and a positive number the system converts. Because the
    // text is folded, "0x3a4" reaches TryStrToInt as "0X3A4" and is read as hexadecimal.
    if (!folded.empty() && folded[0] >= '0' && folded[0] <= '9' && TryStrToInt(folded, number) && number > 0 &&
        codepages::SystemSupports(static_cast<unsigned>(number))) {
        codePage = static_cast<unsigned>(number);
        return true;
    }
    return false;
}

std::u16string CodePageToUtf16(std::string_view bytes, unsigned codePage, TTextPolicy policy) {
    if (codePage == kCodePageUtf8) return Utf8ToUtf16(bytes, policy);
    const codepages::TSingleBytePage* page = codepages::Find(codePage);
    if (!page) {
        std::u16string out;
        // Pages without a table go to the system; if SystemDecode returns false, an Error naming
        // the page number is thrown.
        if (codepages::SystemDecode(bytes, codePage, policy == TTextPolicy::Strict, out)) return out;
        throw Error(Format("Code page %d is not supported", codePage));
    }
    std::u16string out;
    out.reserve(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i) {
        const auto b = static_cast<unsigned char>(bytes[i]);
        // Bytes below 0x80 are ASCII on every table page; higher bytes index the 128-entry Upper
        // table.
        char16_t u = b < 0x80 ? static_cast<char16_t>(b) : page->Upper[b - 0x80];
        // A table entry of 0 marks an undefined byte; byte 0 itself maps to U+0000 and stays
        // valid.
        if (u == 0 && b != 0) {
            if (policy == TTextPolicy::Strict) Invalid(CodePageName(codePage), i);
            u = u'\xFFFD';
        }
        out.push_back(u);
    }
    return out;
}

namespace {

// The byte of the code point in a single-byte code page; -1 when it has none.
int SingleByte(const codepages::TSingleBytePage& page, char32_t cp) {
    if (cp < 0x80) return static_cast<int>(cp);
    // A linear search over the 128 entries; if a code point appears twice, the lower byte wins.
    for (int k = 0; k < 128; ++k)
        if (page.Upper[k] == cp) return 0x80 + k;
    return -1;
}

} // namespace

std::string Utf16ToCodePage(std::u16string_view text, unsigned codePage, TTextPolicy policy) {
    if (codePage == kCodePageUtf8) return Utf16ToUtf8(text, policy);
    const codepages::TSingleBytePage* page = codepages::Find(codePage);
    if (!page) {
        std::string out;
        if (codepages::SystemEncode(text, codePage, policy == TTextPolicy::Strict, out)) return out;
        throw Error(Format("Code page %d is not supported", codePage));
    }
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size();) {
        char32_t cp;
        size_t len;
        const bool valid = DecodeUtf16At(text, i, cp, len);
        int byte = valid ? SingleByte(*page, cp) : -1;
        if (byte < 0) {
            // An unpaired surrogate is reported as invalid input and a valid code point the page
            // lacks as unrepresentable, both at the UTF-16 unit offset i. Under Replace each
            // becomes one '?', and a surrogate pair also becomes just one.
            if (policy == TTextPolicy::Strict) throw TTextError(CodePageName(codePage), i, valid);
            byte = '?';
        }
        out += static_cast<char>(byte);
        i += len;
    }
    return out;
}

std::string CodePageToUtf8(std::string_view bytes, unsigned codePage, TTextPolicy policy) {
    if (codePage == kCodePageUtf8) {
        // Strict UTF-8 to UTF-8 only validates and copies. Replace falls through to the round trip
        // below, which turns each invalid sequence into U+FFFD.
        if (policy == TTextPolicy::Strict) {
            const size_t bad = FindInvalidUtf8(bytes);
            if (bad != std::string_view::npos) Invalid("UTF-8", bad);
            return std::string(bytes);
        }
    }
    // The policy applies while decoding; the re-encoding uses Replace, which never throws.
    return Utf16ToUtf8(CodePageToUtf16(bytes, codePage, policy), TTextPolicy::Replace);
}

std::string Utf8ToCodePage(std::string_view utf8, unsigned codePage, TTextPolicy policy) {
    const codepages::TSingleBytePage* page = codepages::Find(codePage);
    // Pages without a table go through UTF-16. Invalid UTF-8 is still reported at a byte offset,
    // but an unrepresentable character is reported at a UTF-16 unit offset.
    if (!page) return Utf16ToCodePage(Utf8ToUtf16(utf8, policy), codePage, policy);
    // Positions count bytes of the UTF-8 input.
    std::string out;
    out.reserve(utf8.size());
    for (size_t i = 0; i < utf8.size();) {
        char32_t cp;
        size_t len;
        const bool valid = DecodeUtf8At(utf8, i, cp, len);
        int byte = valid ? SingleByte(*page, cp) : -1;
        if (byte < 0) {
            if (policy == TTextPolicy::Strict) {
                // Invalid UTF-8 is reported as such before checking whether the page can hold the
                // character.
                if (!valid) Invalid("UTF-8", i);
                throw TTextError(CodePageName(codePage), i, true);
            }
            // Writes one '?' for each invalid UTF-8 subsequence or unmappable code point.
            byte = '?';
        }
        out += static_cast<char>(byte);
        i += len;
    }
    return out;
}

std::u16string AnsiToUtf16(std::string_view text, TTextPolicy policy) {
    return CodePageToUtf16(text, AnsiCodePage(), policy);
}

std::string Utf16ToAnsi(std::u16string_view text, TTextPolicy policy) {
    return Utf16ToCodePage(text, AnsiCodePage(), policy);
}

#if defined(_WIN32)
std::wstring AnsiToWide(std::string_view text, TTextPolicy policy) {
    const std::u16string u = AnsiToUtf16(text, policy);
    // Copies the text unit by unit, which relies on wchar_t being 16 bits on Windows.
    return std::wstring(u.begin(), u.end());
}

std::string WideToAnsi(std::wstring_view text, TTextPolicy policy) {
    return Utf16ToAnsi(std::u16string(text.begin(), text.end()), policy);
}
#endif

} // namespace znx
