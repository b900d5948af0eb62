/*
 * Reads regedit export text into a list of TRegChange records, plays those records onto an
 * in-memory tree of keys and values, and writes a tree back out as export text. TParser decodes
 * the bytes to UTF-8 in its constructor, splits them into numbered lines, checks the header, and
 * then turns each [key] line and value line into a change. THive::Apply applies those changes to
 * TKeyNode trees, whose name lookups go through case-folded index maps that are rebuilt after
 * every erase. WriteHive walks the tree depth first and picks the quoted, dword or hex form for
 * each value.
 */
#include "platform/regfile.h"

#include <cstdio>

#include "platform/error.h"
#include "platform/text.h"

namespace znx {
namespace regfile {
namespace {

// The case-folded form is the key of every name index, so lookups ignore letter case while the
// stored name keeps its own.
std::string Fold(std::string_view Name) { return AnsiUpperCase(Name); }

bool ValidUtf8(std::string_view Text) { return FindInvalidUtf8(Text) == std::string_view::npos; }

// Text as the UTF-16LE bytes of a registry string (no terminating NUL);
// strict: the callers have checked or must refuse invalid text.
std::string Utf16LeOf(std::string_view Utf8) { return Utf16ToUtf16LeBytes(Utf8ToUtf16(Utf8, TTextPolicy::Strict)); }

// 8-bit text of an old-style export: UTF-8 when it is valid, otherwise each
// byte taken as the character of that code (ISO 8859-1).
std::string EightBitToUtf16Le(std::string_view Bytes) {
    // 28591 is ISO 8859-1, in which every byte value has a character.
    const unsigned codePage = ValidUtf8(Bytes) ? kCodePageUtf8 : 28591u;
    return Utf16ToUtf16LeBytes(CodePageToUtf16(Bytes, codePage, TTextPolicy::Strict));
}

// ---- reading ---------------------------------------------------------------

const char* const kHeader5 = "Windows Registry Editor Version 5.00";
const char* const kHeader4 = "REGEDIT4";

// One line of the decoded file without its line break, with its 1-based number in the file for
// error messages.
struct TLine {
    std::string Text;
    int Number;
};

// The constructor decodes and splits the bytes at once, so encoding errors are thrown during
// construction; Parse then walks FLines once. A nonzero CodePage is used only for REGEDIT4 files.
class TParser {
public:
    TParser(const std::string& Bytes, const std::string& Source, unsigned CodePage = 0)
        : FSource(Source), FCodePage(CodePage) {
        Split(Decode(Bytes));
    }

    std::vector<TRegChange> Parse() {
        std::vector<TRegChange> changes;
        size_t i = 0;
        while (i < FLines.size() && Trim(FLines[i].Text).empty()) ++i;
        if (i == FLines.size()) return changes; // nothing but blank lines
        const std::string header = Trim(FLines[i].Text);
        // FOld records the REGEDIT4 form, so that string-typed hex data are later read as 8-bit
        // text.
        if (SameTextAZ(header, kHeader5))
            FOld = false;
        else if (SameTextAZ(header, kHeader4))
            FOld = true;
        else
            Fail(FLines[i].Number, "not a registry export (the first line is not \"" + std::string(kHeader5) +
                                       "\" or \"" + kHeader4 + "\")");
        // State carried from the latest [key] line to the value lines after it. root is always set
        // before a value uses it, because values require haveKey, which is set only after
        // ParseKeyLine.
        bool haveKey = false, keyDeleted = false;
        TRootKey root = TRootKey::HKEY_CURRENT_USER;
        std::string key;
        for (++i; i < FLines.size(); ++i) {
            const TLine& line = FLines[i];
            std::string_view t = TrimLeftView(line.Text);
            // Only leading blanks are trimmed, so a comment line must start with ';' after any
            // indentation.
            if (t.empty() || t[0] == ';') continue;
            if (t[0] == '[') {
                ParseKeyLine(line, root, key, keyDeleted);
                haveKey = true;
                TRegChange c;
                // Every key line yields a change, even for a key named earlier; Apply then reports
                // the repeat as no change.
                c.Kind = keyDeleted ? TRegChange::ckDeleteKey : TRegChange::ckCreateKey;
                c.Root = root;
                c.Key = key;
                c.Line = line.Number;
                changes.push_back(std::move(c));
                continue;
            }
            if (t[0] == '"' || t[0] == '@') {
                if (!haveKey) Fail(line.Number, "a value before the first [key] line");
                // i is passed by reference: a hex list continued over several lines moves i to the
                // last line it used, and the loop's ++i continues after it.
                TRegChange c = ParseValueLine(i);
                // The line has already been parsed, so its syntax errors are still reported even
                // though the value is dropped.
                if (keyDeleted) continue; // values of a deleted key are ignored
                c.Root = root;
                c.Key = key;
                changes.push_back(std::move(c));
                continue;
            }
            Fail(line.Number, "unrecognised line");
        }
        return changes;
    }

private:
    // Every parse error goes through here with the source name and line number; because it never
    // returns, callers need no return after it.
    [[noreturn]] void Fail(int Line, const std::string& What) const {
        throw Error(Format("Registry file \"%s\", line %d: %s", FSource, Line, What));
    }

    static std::string_view TrimLeftView(std::string_view s) {
        size_t b = 0;
        while (b < s.size() && (s[b] == ' ' || s[b] == '\t')) ++b;
        return s.substr(b);
    }
    static std::string_view TrimRightView(std::string_view s) {
        size_t e = s.size();
        while (e > 0 && (s[e - 1] == ' ' || s[e - 1] == '\t')) --e;
        return s.substr(0, e);
    }

    // The file's text as UTF-8.
    std::string Decode(const std::string& Bytes) {
        // Missing bytes read as 0, so a file shorter than two bytes never matches a byte order
        // mark.
        const auto b0 = Bytes.size() > 0 ? static_cast<unsigned char>(Bytes[0]) : 0;
        const auto b1 = Bytes.size() > 1 ? static_cast<unsigned char>(Bytes[1]) : 0;
        if ((b0 == 0xFF && b1 == 0xFE) || (b0 == 0xFE && b1 == 0xFF)) {
            std::string body = Bytes.substr(2);
            // FE FF marks big-endian UTF-16; swapping each byte pair makes it little-endian, so
            // one decoder handles both orders. An odd last byte stays in place for the decoder to
            // reject.
            if (b0 == 0xFE) // big-endian: swap each pair into UTF-16LE
                for (size_t k = 0; k + 1 < body.size(); k += 2) std::swap(body[k], body[k + 1]);
            try {
                return Utf16ToUtf8(Utf16LeBytesToUtf16(body, TTextPolicy::Strict), TTextPolicy::Strict);
            } catch (const TTextError& e) {
                // The line of the bad unit: the line breaks before it, plus one.
                const std::u16string units = Utf16LeBytesToUtf16(body, TTextPolicy::Replace);
                // The error position is a byte offset into body, so halving it gives the unit
                // index, and the '\n' units before it give the line; position 10 scans units 0 to
                // 4.
                int line = 1;
                for (size_t k = 0; k < units.size() && k < e.Position() / 2; ++k)
                    if (units[k] == u'\n') ++line;
                // An error at the last byte of an odd-length body is a cut-off unit; any other
                // error is reported as a surrogate problem.
                Fail(line, e.Position() + 1 >= body.size() && body.size() % 2 != 0
                               ? "the UTF-16 text ends in the middle of a character"
                               : "an unpaired UTF-16 surrogate");
            }
        }
        // A UTF-8 byte order mark is dropped; Split checks the remaining text line by line.
        if (Bytes.size() >= 3 && b0 == 0xEF && b1 == 0xBB && static_cast<unsigned char>(Bytes[2]) == 0xBF)
            return Bytes.substr(3);
        // A code page applies only to REGEDIT4 files; a version 5 file without a BOM is read as
        // UTF-8 regardless.
        if (FCodePage != 0 && OldHeader(Bytes)) {
            try {
                return CodePageToUtf8(Bytes, FCodePage, TTextPolicy::Strict);
            } catch (const TTextError& e) {
                // Here the error position is a byte offset into the raw bytes, so newlines are
                // counted directly.
                int line = 1;
                for (size_t k = 0; k < Bytes.size() && k < e.Position(); ++k)
                    if (Bytes[k] == '\n') ++line;
                Fail(line, "a byte that code page " + std::to_string(FCodePage) + " does not define");
            }
        }
        // With no BOM and no code page the bytes pass through unchanged, and Split rejects any
        // line that is not valid UTF-8.
        return Bytes;
    }

    // Whether the first line that is not blank is the REGEDIT4 header (ASCII
    // in every code page).
    static bool OldHeader(std::string_view Bytes) {
        // Runs on the raw bytes before any decoding, so only ASCII blanks and line breaks are
        // skipped.
        size_t i = 0;
        while (i < Bytes.size() && (Bytes[i] == ' ' || Bytes[i] == '\t' || Bytes[i] == '\r' || Bytes[i] == '\n')) ++i;
        size_t end = Bytes.find('\n', i);
        if (end == std::string_view::npos) end = Bytes.size();
        return SameTextAZ(Trim(Bytes.substr(i, end - i)), kHeader4);
    }

    // 8-bit string data of an old export as UTF-16LE bytes: from the code
    // page given, else as EightBitToUtf16Le reads it.
    std::string EightBitData(const std::string& Data, int Line) const {
        // With no code page the data are read as UTF-8 when valid, else as ISO 8859-1.
        if (FCodePage == 0) return EightBitToUtf16Le(Data);
        try {
            return Utf16ToUtf16LeBytes(CodePageToUtf16(Data, FCodePage, TTextPolicy::Strict));
        } catch (const TTextError&) {
            Fail(Line, "a byte that code page " + std::to_string(FCodePage) + " does not define");
        }
    }

    void Split(const std::string& Text) {
        int number = 1;
        size_t start = 0;
        while (start <= Text.size()) {
            size_t end = Text.find('\n', start);
            if (end == std::string::npos) end = Text.size();
            std::string line = Text.substr(start, end - start);
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (!ValidUtf8(line)) Fail(number, "the text is neither UTF-8 nor UTF-16 with a byte order mark");
            FLines.push_back({std::move(line), number});
            ++number;
            if (end == Text.size()) break;
            start = end + 1;
        }
    }

    void ParseKeyLine(const TLine& Line, TRootKey& Root, std::string& Key, bool& Deleted) const {
        std::string_view t = TrimRightView(TrimLeftView(Line.Text));
        // The line must be at least "[]"; only blanks may follow the ']'.
        if (t.size() < 2 || t.back() != ']') Fail(Line.Number, "a [key] line without its closing \"]\"");
        std::string_view inner = t.substr(1, t.size() - 2);
        // A '-' just inside the bracket marks a deletion, as in [-HKEY_CURRENT_USER\Software].
        Deleted = !inner.empty() && inner[0] == '-';
        if (Deleted) inner.remove_prefix(1);
        const size_t slash = inner.find('\\');
        // With no backslash, substr takes the whole inner text as the root name and the key path
        // is empty.
        const std::string_view rootName = inner.substr(0, slash);
        if (!ParseRootName(rootName, Root)) Fail(Line.Number, "unknown root key \"" + std::string(rootName) + "\"");
        Key = slash == std::string_view::npos ? std::string() : JoinKeyPath(SplitKeyPath(inner.substr(slash + 1)));
        // A deletion naming only a root, such as [-HKCU], is refused because its path below the
        // root is empty.
        if (Deleted && Key.empty()) Fail(Line.Number, "a root key cannot be deleted");
    }

    // A quoted text starting at s[i] (the opening quote); i ends after the
    // closing quote. "\\" is a backslash and "\"" a quote; any other
    // backslash stays as it is.
    bool ParseQuoted(std::string_view s, size_t& i, std::string& Out) const {
        ++i;
        while (i < s.size()) {
            const char c = s[i];
            if (c == '"') {
                ++i;
                return true;
            }
            // Only backslash-backslash and backslash-quote are escapes; a backslash followed by n
            // stays as two characters.
            if (c == '\\' && i + 1 < s.size() && (s[i + 1] == '\\' || s[i + 1] == '"')) {
                Out += s[i + 1];
                i += 2;
                continue;
            }
            Out += c;
            ++i;
        }
        // The text ended without a closing quote; i is then s.size().
        return false;
    }

    static bool HexDigit(char c, unsigned& v) {
        if (c >= '0' && c <= '9')
            v = static_cast<unsigned>(c - '0');
        else if (c >= 'a' && c <= 'f')
            v = static_cast<unsigned>(c - 'a' + 10);
        else if (c >= 'A' && c <= 'F')
            v = static_cast<unsigned>(c - 'A' + 10);
        else
            return false;
        return true;
    }

    static bool StartsWithAZ(std::string_view s, std::string_view prefix) {
        return s.size() >= prefix.size() && SameTextAZ(s.substr(0, prefix.size()), prefix);
    }

    TRegChange ParseValueLine(size_t& Index) const {
        const TLine& line = FLines[Index];
        const std::string_view s = TrimLeftView(line.Text);
        TRegChange c;
        c.Line = line.Number;
        size_t i = 0;
        // s is never empty here, because Parse calls this only when the trimmed line starts with
        // '"' or '@'. '@' is the default value, whose Name stays empty.
        if (s[0] == '@') {
            i = 1;
        } else if (!ParseQuoted(s, i, c.Name)) {
            Fail(line.Number, "a value name without its closing quote");
        }
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        if (i >= s.size() || s[i] != '=') Fail(line.Number, "\"=\" expected after the value name");
        ++i;
        while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
        // Trailing blanks are cut so that "-" and a closing quote are recognised at the end of the
        // data.
        const std::string_view data = TrimRightView(s.substr(i));
        if (data == "-") {
            c.Kind = TRegChange::ckDeleteValue;
            return c;
        }
        c.Kind = TRegChange::ckSetValue;
        if (!data.empty() && data[0] == '"') {
            size_t j = 0;
            std::string text;
            if (!ParseQuoted(data, j, text)) Fail(line.Number, "a text value without its closing quote");
            // Nothing may follow the closing quote, not even a ';' comment, since the data were
            // only right-trimmed.
            if (j != data.size()) Fail(line.Number, "unexpected characters after the closing quote");
            c.RawType = REG_SZ;
            // Split has already checked this text as valid UTF-8, which the strict conversion
            // needs; the two zero bytes appended next form the UTF-16 terminator.
            c.Data = Utf16LeOf(text); // lines are valid UTF-8
            c.Data.append(2, '\0');
            return c;
        }
        if (StartsWithAZ(data, "dword:")) {
            // Eight hexadecimal digits are the most that fit 32 bits, so the shifts below cannot
            // lose digits; "dword:ff" gives 255.
            const std::string d = Trim(data.substr(6));
            if (d.empty() || d.size() > 8) Fail(line.Number, "dword: needs one to eight hexadecimal digits");
            uint32_t v = 0;
            for (char ch : d) {
                unsigned digit;
                if (!HexDigit(ch, digit)) Fail(line.Number, "dword: needs one to eight hexadecimal digits");
                v = (v << 4) | digit;
            }
            c.RawType = REG_DWORD;
            // Stored little-endian: 0x12345678 becomes the bytes 78 56 34 12.
            for (int k = 0; k < 4; ++k) c.Data += static_cast<char>((v >> (8 * k)) & 0xFF);
            return c;
        }
        if (StartsWithAZ(data, "hex")) {
            size_t j = 3;
            uint32_t type = REG_BINARY;
            // hex(N) gives the raw type in hexadecimal, so hex(2) is type 2; a plain "hex:" is
            // REG_BINARY.
            if (j < data.size() && data[j] == '(') {
                size_t close = data.find(')', j);
                // Rejects a missing ')', empty parentheses, and more than eight digits, which
                // would overflow the 32-bit type.
                if (close == std::string_view::npos || close == j + 1 || close - j - 1 > 8)
                    Fail(line.Number, "hex(N): needs a hexadecimal type number");
                type = 0;
                for (size_t k = j + 1; k < close; ++k) {
                    unsigned digit;
                    if (!HexDigit(data[k], digit)) Fail(line.Number, "hex(N): needs a hexadecimal type number");
                    type = (type << 4) | digit;
                }
                j = close + 1;
            }
            if (j >= data.size() || data[j] != ':') Fail(line.Number, "\":\" expected after hex");
            std::string list(data.substr(j + 1));
            // Backslash continuations: the list goes on on the next line.
            for (;;) {
                const std::string_view l = TrimRightView(list);
                if (l.empty() || l.back() != '\\') break;
                list.resize(l.size() - 1);
                if (Index + 1 >= FLines.size()) Fail(line.Number, "a continued hex list ends with the file");
                ++Index;
                list += TrimLeftView(FLines[Index].Text);
            }
            c.RawType = type;
            c.Data = ParseHexList(list, line.Number);
            // In REGEDIT4 files string-typed hex data are bytes of 8-bit text; converting them to
            // UTF-16LE gives the hive the same form a version 5 file produces.
            if (FOld && (type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ))
                c.Data = EightBitData(c.Data, line.Number); // old exports hold these as 8-bit text
            return c;
        }
        Fail(line.Number, "unrecognised value data (expected \"text\", dword:, hex: or -)");
    }

    std::string ParseHexList(const std::string& List, int Line) const {
        std::string out;
        // An all-blank list is empty data.
        const std::string all = Trim(List);
        if (all.empty()) return out;
        size_t start = 0;
        for (;;) {
            size_t comma = all.find(',', start);
            const std::string token = Trim(
                std::string_view(all).substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            const bool last = comma == std::string::npos;
            if (token.empty()) {
                // A trailing comma after at least one byte is allowed, as in "01,02,"; a lone ","
                // or a gap such as "01,,02" fails.
                if (last && start > 0) break; // a trailing comma
                Fail(Line, "an empty byte in a hex list");
            }
            unsigned hi, lo;
            // A byte may have one digit ("a" is 0x0a) or two; a longer token fails.
            if (token.size() == 1 && HexDigit(token[0], lo)) {
                out += static_cast<char>(lo);
            } else if (token.size() == 2 && HexDigit(token[0], hi) && HexDigit(token[1], lo)) {
                out += static_cast<char>((hi << 4) | lo);
            } else {
                Fail(Line, "\"" + token + "\" is not a hexadecimal byte");
            }
            if (last) break;
            start = comma + 1;
        }
        return out;
    }

    std::string FSource;
    std::vector<TLine> FLines;
    // Set by Parse from the header; true for REGEDIT4.
    bool FOld = false;
    // Zero means no code page was given.
    unsigned FCodePage = 0;
};

// ---- writing ---------------------------------------------------------------

std::string Escape(std::string_view Text) {
    std::string out;
    out.reserve(Text.size());
    for (char c : Text) {
        // Only backslash and quote are escaped, which is the inverse of ParseQuoted.
        if (c == '\\' || c == '"') out += '\\';
        out += c;
    }
    return out;
}

// The text of a REG_SZ value when it can be written as "text": one NUL at
// the end, valid UTF-16, no control characters but the tab.
bool PlainText(const std::string& Data, std::string& Text) {
    // The data need an even length and a final zero unit. An embedded NUL passes this check but
    // becomes a control character, which the loop below rejects.
    if (Data.size() < 2 || Data.size() % 2 != 0) return false;
    if (Data[Data.size() - 1] != '\0' || Data[Data.size() - 2] != '\0') return false;
    try {
        Text = Utf16ToUtf8(Utf16LeBytesToUtf16(std::string_view(Data).substr(0, Data.size() - 2), TTextPolicy::Strict),
                           TTextPolicy::Strict);
    } catch (const TTextError&) {
        return false; // an unpaired surrogate: kept as hex
    }
    for (char c : Text) {
        const auto u = static_cast<unsigned char>(c);
        // Any control character other than tab, or DEL, sends the value to the hex form instead.
        if ((u < 0x20 && c != '\t') || u == 0x7F) return false;
    }
    return true;
}

void WriteHexList(std::string& Out, size_t Column, const std::string& Data) {
    static const char* const digits = "0123456789abcdef";
    for (size_t i = 0; i < Data.size(); ++i) {
        const bool last = i + 1 == Data.size();
        // Column counts the characters already on the line. A byte takes two characters, plus a
        // comma unless it is the last; when that would pass column 78, the line ends in '\' and
        // continues indented two spaces, which the reader's continuation handling rejoins.
        if (Column + (last ? 2 : 3) > 78) {
            Out += "\\\n  ";
            Column = 2;
        }
        const auto b = static_cast<unsigned char>(Data[i]);
        Out += digits[b >> 4];
        Out += digits[b & 15];
        Column += 2;
        if (!last) {
            Out += ',';
            ++Column;
        }
    }
}

void WriteValue(std::string& Out, const TValue& V) {
    // The line start is kept so WriteHexList can compute the column reached after the name and the
    // type prefix.
    const size_t lineStart = Out.size();
    if (V.Name.empty())
        Out += '@';
    else
        Out += "\"" + Escape(V.Name) + "\"";
    Out += '=';
    std::string text;
    if (V.Type == REG_SZ && PlainText(V.Data, text)) {
        Out += "\"" + Escape(text) + "\"";
    } else if (V.Type == REG_DWORD && V.Data.size() == 4) {
        uint32_t v = 0;
        // The bytes are read little-endian: 78 56 34 12 gives 0x12345678, printed as
        // dword:12345678.
        for (int k = 3; k >= 0; --k) v = (v << 8) | static_cast<unsigned char>(V.Data[static_cast<size_t>(k)]);
        char buf[16];
        std::snprintf(buf, sizeof buf, "dword:%08x", v);
        Out += buf;
    } else {
        if (V.Type == REG_BINARY) {
            Out += "hex:";
        } else {
            char buf[24];
            // Every type except REG_BINARY, including a REG_SZ that is not plain text, is written
            // as hex(N) with N in lowercase hexadecimal.
            std::snprintf(buf, sizeof buf, "hex(%x):", V.Type);
            Out += buf;
        }
        WriteHexList(Out, Out.size() - lineStart, V.Data);
    }
    Out += '\n';
}

void WriteKey(std::string& Out, const TKeyNode& Node, const std::string& Path, bool IsTop) {
    // The top node is written under the root name only when it holds values, while every sub-key
    // gets its line even when empty, so empty keys survive being written and read back.
    if (!IsTop || !Node.Values().empty()) {
        Out += "[" + Path + "]\n";
        for (const TValue& v : Node.Values()) WriteValue(Out, v);
        Out += '\n';
    }
    for (size_t i = 0; i < Node.SubKeyCount(); ++i) {
        const TKeyNode& sub = Node.SubKey(i);
        // Depth first, each parent before its children.
        WriteKey(Out, sub, Path + "\\" + sub.Name(), false);
    }
}

} // namespace

// ---- the tree --------------------------------------------------------------

TKeyNode* TKeyNode::FindSubKey(std::string_view Name) {
    auto it = FKeyIndex.find(Fold(Name));
    return it == FKeyIndex.end() ? nullptr : FSubKeys[it->second].get();
}

const TKeyNode* TKeyNode::FindSubKey(std::string_view Name) const {
    auto it = FKeyIndex.find(Fold(Name));
    return it == FKeyIndex.end() ? nullptr : FSubKeys[it->second].get();
}

TKeyNode& TKeyNode::AddSubKey(const std::string& Name, bool& Created) {
    std::string folded = Fold(Name);
    auto it = FKeyIndex.find(folded);
    // An existing key is returned without touching Created, so the flag only ever becomes true,
    // and Create can pass one flag down a whole path.
    if (it != FKeyIndex.end()) return *FSubKeys[it->second];
    // The index entry is added before the push, so its position is the new element's.
    FKeyIndex.emplace(std::move(folded), FSubKeys.size());
    FSubKeys.push_back(std::make_unique<TKeyNode>(Name));
    Created = true;
    return *FSubKeys.back();
}

bool TKeyNode::DeleteSubKey(std::string_view Name) {
    auto it = FKeyIndex.find(Fold(Name));
    if (it == FKeyIndex.end()) return false;
    // Erasing shifts every later position, so the whole index is rebuilt from the remaining names.
    FSubKeys.erase(FSubKeys.begin() + static_cast<std::ptrdiff_t>(it->second));
    FKeyIndex.clear();
    for (size_t i = 0; i < FSubKeys.size(); ++i) FKeyIndex.emplace(Fold(FSubKeys[i]->Name()), i);
    return true;
}

const TValue* TKeyNode::FindValue(std::string_view Name) const {
    auto it = FValueIndex.find(Fold(Name));
    return it == FValueIndex.end() ? nullptr : &FValues[it->second];
}

bool TKeyNode::SetValue(const std::string& Name, uint32_t Type, const std::string& Data) {
    std::string folded = Fold(Name);
    auto it = FValueIndex.find(folded);
    if (it != FValueIndex.end()) {
        TValue& v = FValues[it->second];
        // Identical type and data report no change; the case of the stored name is never updated.
        if (v.Type == Type && v.Data == Data) return false;
        v.Type = Type;
        v.Data = Data;
        return true;
    }
    FValueIndex.emplace(std::move(folded), FValues.size());
    FValues.push_back({Name, Type, Data});
    return true;
}

bool TKeyNode::DeleteValue(std::string_view Name) {
    auto it = FValueIndex.find(Fold(Name));
    if (it == FValueIndex.end()) return false;
    // Same rebuild as DeleteSubKey, because the erase shifts the positions of later values.
    FValues.erase(FValues.begin() + static_cast<std::ptrdiff_t>(it->second));
    FValueIndex.clear();
    for (size_t i = 0; i < FValues.size(); ++i) FValueIndex.emplace(Fold(FValues[i].Name), i);
    return true;
}

const TKeyNode* THive::Find(const std::vector<std::string>& Path) const {
    const TKeyNode* node = &FTop;
    for (const std::string& part : Path) {
        node = node->FindSubKey(part);
        if (!node) return nullptr;
    }
    return node;
}

TKeyNode* THive::Find(const std::vector<std::string>& Path) {
    // The non-const overload reuses the const walk; casting away const is valid because this
    // object is non-const.
    return const_cast<TKeyNode*>(static_cast<const THive*>(this)->Find(Path));
}

TKeyNode& THive::Create(const std::vector<std::string>& Path, bool& Created) {
    TKeyNode* node = &FTop;
    // An empty path returns the top node itself.
    for (const std::string& part : Path) node = &node->AddSubKey(part, Created);
    return *node;
}

bool THive::Delete(const std::vector<std::string>& Path) {
    // The top node has no parent to delete it from.
    if (Path.empty()) return false;
    std::vector<std::string> parent(Path.begin(), Path.end() - 1);
    TKeyNode* node = Find(parent);
    return node && node->DeleteSubKey(Path.back());
}

bool THive::Apply(const TRegChange& Change) {
    const std::vector<std::string> path = SplitKeyPath(Change.Key);
    bool changed = false;
    switch (Change.Kind) {
    case TRegChange::ckCreateKey:
        Create(path, changed);
        break;
    case TRegChange::ckDeleteKey:
        changed = Delete(path);
        break;
    case TRegChange::ckSetValue:
        // Create first stores in changed whether any key was created; the value's own change is
        // then ORed in.
        changed = Create(path, changed).SetValue(Change.Name, Change.RawType, Change.Data) || changed;
        break;
    case TRegChange::ckDeleteValue:
        // Deleting a value of a missing key is no change and creates nothing.
        if (TKeyNode* node = Find(path)) changed = node->DeleteValue(Change.Name);
        break;
    }
    return changed;
}

// ---- helpers ---------------------------------------------------------------

std::vector<std::string> SplitKeyPath(std::string_view Path) {
    std::vector<std::string> parts;
    size_t start = 0;
    // Empty parts from leading, doubled or trailing backslashes are skipped; an empty path gives
    // no parts.
    while (start <= Path.size()) {
        size_t end = Path.find('\\', start);
        if (end == std::string_view::npos) end = Path.size();
        if (end > start) parts.emplace_back(Path.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

std::string JoinKeyPath(const std::vector<std::string>& Parts) {
    std::string out;
    for (const std::string& p : Parts) {
        if (!out.empty()) out += '\\';
        out += p;
    }
    return out;
}

bool ValueNameStorable(std::string_view Name) {
    return ValidUtf8(Name) && Name.find('\n') == std::string_view::npos && Name.find('\r') == std::string_view::npos;
}

bool KeyNameStorable(std::string_view Name) {
    // Key names must also be non-empty, since SplitKeyPath would drop an empty part.
    return !Name.empty() && ValueNameStorable(Name) && Name.find('\\') == std::string_view::npos;
}

bool ParseRootName(std::string_view Name, TRootKey& Root) {
    if (SameTextAZ(Name, "HKEY_LOCAL_MACHINE") || SameTextAZ(Name, "HKLM"))
        Root = TRootKey::HKEY_LOCAL_MACHINE;
    else if (SameTextAZ(Name, "HKEY_CURRENT_USER") || SameTextAZ(Name, "HKCU"))
        Root = TRootKey::HKEY_CURRENT_USER;
    else if (SameTextAZ(Name, "HKEY_CLASSES_ROOT") || SameTextAZ(Name, "HKCR"))
        Root = TRootKey::HKEY_CLASSES_ROOT;
    else
        return false;
    return true;
}

std::unique_ptr<THive> ReadHive(const std::string& Bytes, const std::string& FileName, TRootKey Root) {
    auto hive = std::make_unique<THive>(Root);
    // The first change outside the hive's root aborts the read, and the partly built hive is freed
    // with the exception.
    for (const TRegChange& c : ParseRegistryExport(Bytes, FileName)) {
        if (c.Root != Root)
            throw Error(
                Format("Registry file \"%s\", line %d: %s", FileName, c.Line, "a key outside " + RootKeyName(Root)));
        hive->Apply(c);
    }
    return hive;
}

std::string WriteHive(const THive& Hive) {
    // Output always carries the version 5 header and a blank line, so it is read back as UTF-8
    // without a code page.
    std::string out = std::string(kHeader5) + "\n\n";
    WriteKey(out, Hive.Top(), RootKeyName(Hive.Root()), true);
    return out;
}

TRegDataType DataTypeOf(uint32_t RawType) {
    switch (RawType) {
    case REG_SZ:
        return TRegDataType::rdString;
    case REG_EXPAND_SZ:
        return TRegDataType::rdExpandString;
    case REG_DWORD:
        return TRegDataType::rdInteger;
    case REG_BINARY:
        return TRegDataType::rdBinary;
    default:
        // Raw types with no case here, such as REG_MULTI_SZ, report rdUnknown.
        return TRegDataType::rdUnknown;
    }
}

std::string InvalidDataType(const std::string& Name) { return Format("Invalid data type for '%s'", Name); }
std::string SetDataFailed(const std::string& Name) { return Format("Failed to set data for '%s'", Name); }
std::string GetDataFailed(const std::string& Name) { return Format("Failed to get data for '%s'", Name); }

} // namespace regfile

std::vector<TRegChange> ParseRegistryExport(const std::string& Bytes, const std::string& SourceName,
                                            unsigned EightBitCodePage) {
    // The parser lives only for this call; the result is the changes in file order.
    return regfile::TParser(Bytes, SourceName, EightBitCodePage).Parse();
}

std::string RegStringFromData(const std::string& Data) {
    // Up to the first NUL character; an unpaired surrogate (which no text
    // can hold) or an odd last byte becomes U+FFFD, a character the system
    // code page lacks "?".
    std::u16string units = Utf16LeBytesToUtf16(Data, TTextPolicy::Replace);
    // Stops at the first NUL unit, dropping the terminator and anything after it.
    const size_t nul = units.find(u'\0');
    if (nul != std::u16string::npos) units.resize(nul);
    return Utf16ToAnsi(units, TTextPolicy::Replace);
}

std::string RegDataFromString(const std::string& Text) {
    // Converted with the strict policy; the two zero bytes appended next form the UTF-16
    // terminator.
    std::string data = Utf16ToUtf16LeBytes(AnsiToUtf16(Text, TTextPolicy::Strict));
    data.append(2, '\0');
    return data;
}

std::string RootKeyName(TRootKey Root) {
    switch (Root) {
    case TRootKey::HKEY_CLASSES_ROOT:
        return "HKEY_CLASSES_ROOT";
    case TRootKey::HKEY_CURRENT_USER:
        return "HKEY_CURRENT_USER";
    case TRootKey::HKEY_LOCAL_MACHINE:
        return "HKEY_LOCAL_MACHINE";
    }
    // Reached only for a value outside the enumeration.
    return {};
}

} // namespace znx
