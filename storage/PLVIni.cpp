/*
 * Keeps one INI file's text in memory, answers typed reads and writes from it, and writes the
 * whole file back. TUniqueIniFile splits the file into header lines and named sections, finds
 * sections and keys case-insensitively through upper-cased index maps, and rebuilds the line list
 * on Save. The TCustomIniFile methods turn integers, booleans, hex bytes, decimals and dates into
 * text and back through ReadString and WriteString. TPLVIniFile handles share one TUniqueIniFile
 * per canonical path through a process-wide registry and a reference count. The last handle's
 * Release unregisters, saves and deletes the shared object.
 */
#include "storage/PLVIni.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <algorithm>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/process.h"
#include "platform/text.h"

namespace znx {
namespace {

// Holds non-owning pointers; AcquireIniFile creates it on first use, and Release deletes it when
// its last entry is removed.
std::vector<TUniqueIniFile*>* g_shared = nullptr; // exists only while it holds objects

// Splits at CR LF, lone CR and lone LF; a NUL ends the text; a last line
// without a line break counts as a line.
TStrings SplitLinesImpl(const std::string& text) {
    TStrings lines;
    // Anything after the first NUL is ignored, as if the text ended there.
    size_t end = text.find('\0');
    if (end == std::string::npos) end = text.size();
    size_t start = 0;
    while (start < end) {
        size_t i = start;
        while (i < end && text[i] != '\r' && text[i] != '\n') ++i;
        lines.emplace_back(text, start, i - start);
        // A CR is consumed, then the check below also consumes an LF right after it, so
        // "a\r\nb\rc\nd" yields a, b, c, d. A lone LF skips that check. "\n\n" yields two empty
        // lines, and empty text yields none.
        if (i < end && text[i] == '\r')
            ++i;
        else if (i < end && text[i] == '\n') {
            ++i;
            start = i;
            continue;
        }
        if (i < end && text[i] == '\n') ++i;
        start = i;
    }
    return lines;
}

// The first '=' splits name from value, so "a=b=c" has the name "a" and the value "b=c".
size_t KeyNameEnd(const std::string& line) { return line.find('='); }

bool IsSectionHeader(const std::string& line) {
    // "[]" counts as a header with an empty name. A line with leading spaces before '[' is not a
    // header.
    return !line.empty() && line.front() == '[' && line.back() == ']' && line.size() >= 2;
}

// Whole text as a decimal number with the given separator: optional sign,
// digits, optional separator and fraction digits, optional exponent.
bool ParseDecimal(const std::string& text, char separator, double& value) {
    size_t i = 0, n = text.size();
    if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
    size_t digits = i;
    while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    // At least one digit is required before the separator, so ".5" and "-" fail, while "1."
    // passes.
    if (i == digits) return false;
    if (i < n && text[i] == separator) {
        ++i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
    }
    if (i < n && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < n && (text[i] == '+' || text[i] == '-')) ++i;
        size_t exp = i;
        while (i < n && text[i] >= '0' && text[i] <= '9') ++i;
        if (i == exp) return false;
    }
    // Any trailing character, a space included, rejects the whole text.
    if (i != n) return false;
    std::string c = text;
    std::replace(c.begin(), c.end(), separator, '.');
    // from_chars does not accept a leading '+', so it is skipped. Empty text has already failed
    // above, so c[0] exists.
    const char* first = c.data() + (c[0] == '+' ? 1 : 0);
    auto res = std::from_chars(first, c.data() + c.size(), value);
    // Example with ',': "-1,5e3" becomes "-1.5e3", giving -1500. "1e999" is out of range and
    // fails.
    return res.ec == std::errc() && std::isfinite(value);
}

// Civil date <-> days since 1899-12-30.
long long DaysFromCivil(int y, int m, int d) {
    // Counting months from March puts the leap day at the end of the computed year. Trace for
    // 2000-03-01: era 5, yoe 0, doy 0, so 730485 - 719468 + 25569 = 36586.
    y -= m <= 2;
    long long era = (y >= 0 ? y : y - 399) / 400;
    long long yoe = y - era * 400;
    long long doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
    long long doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    return era * 146097 + doe - 719468 + 25569; // 1970-01-01 is day 25569
}
void CivilFromDays(long long z, int& y, int& m, int& d) {
    // This inverts DaysFromCivil. The era division rounds toward minus infinity, so days before
    // the epoch map correctly too.
    z += 719468 - 25569;
    long long era = (z >= 0 ? z : z - 146096) / 146097;
    long long doe = z - era * 146097;
    long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    long long mp = (5 * doy + 2) / 153;
    d = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    m = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    y = static_cast<int>(yoe + era * 400 + (m <= 2));
}

std::string DateText(TDateTime v) {
    int y, m, d;
    // floor keeps negative values on the earlier day: -0.25 gives 1899-12-29.
    CivilFromDays(static_cast<long long>(std::floor(v)), y, m, d);
    char buf[32];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", y, m, d);
    return buf;
}
std::string TimeText(TDateTime v) {
    // Only the fraction counts: 0.75 gives 64800 seconds, "18:00:00".
    long long secs = std::llround((v - std::floor(v)) * 86400.0) % 86400;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld", secs / 3600, secs / 60 % 60, secs % 60);
    return buf;
}
bool ParseDate(const std::string& s, TDateTime& v) {
    int y, m, d;
    char tail;
    // sscanf returns 4 when any character follows the day, so only text with nothing after the day
    // passes. The checks are per field, with day 1..31 for every month.
    if (std::sscanf(s.c_str(), "%d-%d-%d%c", &y, &m, &d, &tail) != 3) return false;
    if (m < 1 || m > 12 || d < 1 || d > 31) return false;
    v = static_cast<TDateTime>(DaysFromCivil(y, m, d));
    return true;
}
bool ParseTime(const std::string& s, TDateTime& v) {
    int h, mi, se = 0;
    char tail;
    // Seconds are optional: "12:30" gives 45000 / 86400, about 0.5208.
    int n = std::sscanf(s.c_str(), "%d:%d:%d%c", &h, &mi, &se, &tail);
    if (n != 2 && n != 3) return false;
    if (h < 0 || h > 23 || mi < 0 || mi > 59 || se < 0 || se > 59) return false;
    v = (h * 3600 + mi * 60 + se) / 86400.0;
    return true;
}

} // namespace

// ---------------------------------------------------------------- TCustomIniFile

int32_t TCustomIniFile::ReadInteger(const std::string& Section, const std::string& Ident, int32_t Default) {
    std::string text = ReadString(Section, Ident, "");
    // "0x1F" becomes "$1F" before TryStrToInt. "0x" alone is left unchanged. A missing key reads
    // as "" and yields Default.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text = "$" + text.substr(2);
    int32_t value;
    return TryStrToInt(text, value) ? value : Default;
}

void TCustomIniFile::WriteInteger(const std::string& Section, const std::string& Ident, int32_t Value) {
    WriteString(Section, Ident, std::to_string(Value));
}

bool TCustomIniFile::ReadBool(const std::string& Section, const std::string& Ident, bool Default) {
    // Default goes in as 1 or 0, so unparsable text gives back Default. Any non-zero number, such
    // as "-2", reads as true.
    return ReadInteger(Section, Ident, Default ? 1 : 0) != 0;
}

void TCustomIniFile::WriteBool(const std::string& Section, const std::string& Ident, bool Value) {
    WriteString(Section, Ident, Value ? "1" : "0");
}

size_t TCustomIniFile::ReadBinaryStream(const std::string& Section, const std::string& Ident, std::string& Value) {
    std::string text = ReadString(Section, Ident, "");
    Value.clear();
    // Odd-length text gives 0 bytes and an empty Value. A missing key also gives 0.
    if (text.size() % 2 != 0) return 0;
    for (size_t i = 0; i < text.size(); i += 2) {
        unsigned byte;
        auto res = std::from_chars(text.data() + i, text.data() + i + 2, byte, 16);
        // The ptr check rejects a pair like "4G", where from_chars stops after one digit.
        if (res.ec != std::errc() || res.ptr != text.data() + i + 2) {
            Value.clear();
            return 0;
        }
        Value += static_cast<char>(byte);
    }
    return Value.size();
}

void TCustomIniFile::WriteBinaryStream(const std::string& Section, const std::string& Ident, const std::string& Value) {
    // Upper-case pairs, two characters per byte: bytes 1 and 171 give "01AB". An empty Value
    // writes an empty string, which WriteString treats as deleting the key.
    static const char hex[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : Value) {
        text += hex[c >> 4];
        text += hex[c & 15];
    }
    WriteString(Section, Ident, text);
}

double TCustomIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
    double value;
    // Text that fails ParseDecimal, including out-of-range values, yields Default.
    return ParseDecimal(ReadString(Section, Ident, ""), DecimalSeparator(), value) ? value : Default;
}

void TCustomIniFile::WriteFloat(const std::string& Section, const std::string& Ident, double Value) {
    char buf[64];
    // to_chars writes the shortest text that reads back exactly. The point then becomes the
    // separator, so 2.5 with ',' is stored as "2,5".
    auto res = std::to_chars(buf, buf + sizeof buf, Value);
    std::string text(buf, res.ptr);
    std::replace(text.begin(), text.end(), '.', DecimalSeparator());
    WriteString(Section, Ident, text);
}

TDateTime TCustomIniFile::ReadDate(const std::string& Section, const std::string& Ident, TDateTime Default) {
    TDateTime v;
    return ParseDate(ReadString(Section, Ident, ""), v) ? v : Default;
}

TDateTime TCustomIniFile::ReadTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    TDateTime v;
    return ParseTime(ReadString(Section, Ident, ""), v) ? v : Default;
}

TDateTime TCustomIniFile::ReadDateTime(const std::string& Section, const std::string& Ident, TDateTime Default) {
    std::string text = ReadString(Section, Ident, "");
    // A single space separates date and time: "2000-03-01 18:00" gives 36586 + 0.75 = 36586.75.
    // With no space, only the date is read and the time is 0. A bad time part yields Default.
    size_t space = text.find(' ');
    TDateTime d, t = 0;
    if (!ParseDate(text.substr(0, space), d)) return Default;
    if (space != std::string::npos && !ParseTime(text.substr(space + 1), t)) return Default;
    return d + t;
}

void TCustomIniFile::WriteDate(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, DateText(Value));
}

void TCustomIniFile::WriteTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, TimeText(Value));
}

void TCustomIniFile::WriteDateTime(const std::string& Section, const std::string& Ident, TDateTime Value) {
    WriteString(Section, Ident, DateText(Value) + " " + TimeText(Value));
}

// ---------------------------------------------------------------- TUniqueIniFile

TUniqueIniFile::TUniqueIniFile(const std::string& canonicalPath) : TCustomIniFile(canonicalPath) {
    // A missing file leaves an empty list with attributes 0. Otherwise bit 0 of FAttributes,
    // tested by ReadOnly, is set when the file cannot be written.
    FOwnLines = std::make_unique<TStrings>();
    if (FileExists(FFileName)) {
        *FOwnLines = SplitIniLines(ReadWholeFile(FFileName));
        // On Linux the read-only attribute is "this process may not write it".
        FAttributes = FileWritable(FFileName) ? 0u : 1u;
    }
    // Parse walks FLines, so FLines must point at the loaded lines first.
    FLines = FOwnLines.get();
    Parse();
}

TUniqueIniFile::TUniqueIniFile(TStrings* lines) : TCustomIniFile("") {
    FLines = lines;
    // A null list leaves the content empty, and Save then only clears Modified.
    if (FLines) Parse();
}

TUniqueIniFile::~TUniqueIniFile() {
    // Destructors must not throw, so a failing save is printed and the object still goes away.
    if (FModified) {
        try {
            Save();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "%s\n", e.what());
        }
    }
}

void TUniqueIniFile::Parse() {
    // Parsing from scratch, so a repeated Parse does not duplicate sections.
    FHeader.clear();
    FSections.clear();
    FIndex.clear();
    TStrings* current = nullptr;
    for (const std::string& line : *FLines) {
        if (IsSectionHeader(line)) {
            // AddSection returns an existing body, so a repeated header appends its lines to the
            // first section of that name.
            current = &AddSection(line.substr(1, line.size() - 2));
        } else if (current) {
            if (!line.empty()) current->push_back(line); // bodies are indexed on first use
        } else {
            // Lines before the first header are kept as they are, blank ones included.
            FHeader.push_back(line);
        }
    }
}

void TUniqueIniFile::RebuildIndex() {
    FIndex.clear();
    // After an erase, the positions of later sections shift, so the whole map is rebuilt.
    for (size_t i = 0; i < FSections.size(); ++i) FIndex.emplace(AnsiUpperCase(FSections[i]->Name), i);
}

TIniSection* TUniqueIniFile::FindSectionEntry(const std::string& name) {
    auto it = FIndex.find(AnsiUpperCase(name));
    return it == FIndex.end() ? nullptr : FSections[it->second].get();
}

TStrings* TUniqueIniFile::FindSection(const std::string& name) {
    TIniSection* s = FindSectionEntry(name);
    return s ? &s->Body : nullptr;
}

size_t TUniqueIniFile::FindKeyLine(TIniSection& section, const std::string& ident) {
    const TStrings& body = section.Body;
    constexpr size_t kIndexFrom = 32; // short bodies are searched directly
    // Below 32 lines a linear scan is used, and the KeyIndex is neither built nor used.
    if (body.size() < kIndexFrom) {
        for (size_t i = 0; i < body.size(); ++i) {
            size_t eq = KeyNameEnd(body[i]);
            if (eq != std::string::npos && AnsiSameText(std::string_view(body[i]).substr(0, eq), ident)) return i;
        }
        return std::string::npos;
    }
    if (!section.KeyIndexValid) {
        section.KeyIndex.clear();
        for (size_t i = 0; i < body.size(); ++i) {
            size_t eq = KeyNameEnd(body[i]);
            // emplace keeps the first entry of a duplicated name, so both paths return the first
            // matching line. Lines without '=' get no entry.
            if (eq != std::string::npos) section.KeyIndex.emplace(AnsiUpperCase(body[i].substr(0, eq)), i);
        }
        section.KeyIndexValid = true;
    }
    auto it = section.KeyIndex.find(AnsiUpperCase(ident));
    return it == section.KeyIndex.end() ? std::string::npos : it->second;
}

TStrings& TUniqueIniFile::AddSection(const std::string& name) {
    if (TStrings* body = FindSection(name)) return *body;
    auto section = std::make_unique<TIniSection>();
    section->Name = name;
    FSections.push_back(std::move(section));
    // A new section goes at the end, so FIndex only needs this one entry.
    FIndex.emplace(AnsiUpperCase(name), FSections.size() - 1);
    return FSections.back()->Body;
}

std::string TUniqueIniFile::ReadString(const std::string& Section, const std::string& Ident,
                                       const std::string& Default) {
    TIniSection* section = FindSectionEntry(Section);
    if (!section) return Default;
    size_t i = FindKeyLine(*section, Ident);
    if (i == std::string::npos) return Default;
    const std::string& line = section->Body[i];
    // The value is everything after the first '=', trimmed. An empty value reads as Default, so
    // "k=" behaves like a missing key.
    std::string value = Trim(std::string_view(line).substr(line.find('=') + 1));
    return value.empty() ? Default : value;
}

void TUniqueIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    // Three empty arguments mean "flush": the content is saved and nothing else changes.
    if (Section.empty() && Ident.empty() && Value.empty()) {
        Save();
        return;
    }
    // An empty Ident erases the whole section. A missing section leaves everything, Modified
    // included, unchanged.
    if (Ident.empty()) {
        auto it = FIndex.find(AnsiUpperCase(Section));
        if (it != FIndex.end()) {
            FSections.erase(FSections.begin() + static_cast<std::ptrdiff_t>(it->second));
            RebuildIndex();
            FModified = true;
        }
        return;
    }
    // This runs before the Value check, so deleting a key from a missing section still leaves an
    // empty section of that name.
    AddSection(Section);
    TIniSection& section = *FindSectionEntry(Section);
    TStrings& body = section.Body;
    size_t i = FindKeyLine(section, Ident);
    if (!Value.empty()) {
        // An existing key keeps its line but takes Ident's spelling: "Key=1" written through "KEY"
        // becomes "KEY=2".
        if (i != std::string::npos) {
            body[i] = Ident + "=" + Value; // same name, same place: the index holds
        } else {
            body.push_back(Ident + "=" + Value);
            // When the index is not valid, it is built later and picks up this line then.
            if (section.KeyIndexValid) section.KeyIndex.emplace(AnsiUpperCase(Ident), body.size() - 1);
        }
    } else if (i != std::string::npos) {
        body.erase(body.begin() + static_cast<std::ptrdiff_t>(i));
        // The erase shifts every later line up by one, so the stored positions are stale.
        section.KeyIndexValid = false;
    }
    // Set even when an empty Value found no key to remove.
    FModified = true;
}

void TUniqueIniFile::ReadSection(const std::string& Section, TStrings& Strings) {
    Strings.clear();
    if (const TStrings* body = FindSection(Section))
        for (const std::string& line : *body) {
            size_t eq = line.find('=');
            // Lines without '=' still appear, as empty names, keeping the list aligned with the
            // body.
            Strings.push_back(eq == std::string::npos ? std::string() : line.substr(0, eq));
        }
}

void TUniqueIniFile::ReadSections(TStrings& Strings) {
    Strings.clear();
    Strings.reserve(FSections.size());
    for (const auto& s : FSections) Strings.push_back(s->Name);
}

void TUniqueIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    Strings.clear();
    // The body lines are copied raw, without trimming.
    if (const TStrings* body = FindSection(Section)) Strings = *body;
}

void TUniqueIniFile::EraseSection(const std::string& Section) { WriteString(Section, "", ""); }

void TUniqueIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    WriteString(Section, Ident, "");
}

void TUniqueIniFile::UpdateFile() { Save(); }

void TUniqueIniFile::Save() {
    // Without a line list there is nothing to rebuild or write.
    if (!FLines) {
        FModified = false;
        return;
    }
    FLines->clear();
    FLines->insert(FLines->end(), FHeader.begin(), FHeader.end());
    for (size_t i = 0; i < FSections.size(); ++i) {
        // Exactly one blank line goes between sections, and Parse drops blank body lines, so
        // spacing comes out normalised. Header "; c" with sections A{x=1} and B{y=2} gives "; c",
        // "[A]", "x=1", "", "[B]", "y=2".
        if (i > 0) FLines->emplace_back();
        FLines->push_back(Format("[%s]", FSections[i]->Name));
        FLines->insert(FLines->end(), FSections[i]->Body.begin(), FSections[i]->Body.end());
    }
    // Without a file name, or on a read-only file, only the list is rebuilt, and Modified still
    // clears below.
    if (!FFileName.empty() && !ReadOnly())
        // Replaced whole where that keeps the file as it was set up (owner,
        // group, mode, link), else rewritten in place; raises, and Modified
        // stays set, so the save can be tried again.
        ReplaceWholeFile(FFileName, JoinIniLines(*FLines), TReplaceRule::ReplaceOrRewrite);
    // Skipped when ReplaceWholeFile raises, so a later Save or the destructor tries again.
    FModified = false;
}

// ---------------------------------------------------------------- sharing

TStrings SplitIniLines(const std::string& Text) { return SplitLinesImpl(Text); }

std::string JoinIniLines(const TStrings& Lines) {
    size_t size = 0;
    // Two extra bytes per line for the CR LF.
    for (const std::string& l : Lines) size += l.size() + 2;
    std::string content;
    content.reserve(size);
    for (const std::string& l : Lines) {
        content += l;
        // The last line is also followed by CR LF. An empty list gives an empty string.
        content += "\r\n";
    }
    return content;
}

std::string CanonicalIniPath(const std::string& fileName) {
    std::string name = fileName.empty() ? std::string("win.ini") : fileName;
    if (IsBareFileName(name)) {
        std::string dir = WindowsDirectory();
        // A directory ending in ':' is used as is, with no delimiter added.
        if (dir.back() != PathDelim() && dir.back() != ':') dir += PathDelim();
        name = dir + name;
    }
    std::string full = ExpandFileName(name);
    return FileNamesIgnoreCase() ? AnsiLowerCase(full) : full;
}

TUniqueIniFile* AcquireIniFile(const std::string& fileName) {
    std::string path = CanonicalIniPath(fileName);
    if (g_shared) {
        // Paths are compared exactly, which works because both come from CanonicalIniPath.
        for (TUniqueIniFile* f : *g_shared)
            if (f->FileName() == path) return f;
    }
    // If the constructor raises, the registry is left untouched.
    auto created = std::make_unique<TUniqueIniFile>(path); // raises before any registration
    if (!g_shared) g_shared = new std::vector<TUniqueIniFile*>();
    g_shared->push_back(created.get());
    // RefCount stays as it is. The TPLVIniFile constructor raises it, and the registry entry owns
    // the object until the last Release.
    return created.release();
}

const std::vector<TUniqueIniFile*>& SharedIniFiles() {
    static const std::vector<TUniqueIniFile*> none;
    // The static empty list lets callers iterate without a null check.
    return g_shared ? *g_shared : none;
}

// ---------------------------------------------------------------- TPLVIniFile

TPLVIniFile::TPLVIniFile(const std::string& fileName) : TCustomIniFile("") {
    FShared = AcquireIniFile(fileName);
    // The first handle on a file leaves the count at 1, and each later handle adds one.
    ++FShared->RefCount;
}

TPLVIniFile::~TPLVIniFile() {
    try {
        Release();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
    }
}

void TPLVIniFile::Release() {
    TUniqueIniFile* shared = FShared;
    if (!shared) return;
    // Cleared first, so a second Release, or the destructor after a failing Release, does nothing.
    FShared = nullptr;
    int32_t count = shared->RefCount - 1;
    if (count > 0) {
        shared->RefCount = count;
        return;
    }
    // Unregistered before saving, so a failing save still leaves no shared object behind.
    auto it = std::find(g_shared->begin(), g_shared->end(), shared);
    if (it != g_shared->end()) g_shared->erase(it);
    if (g_shared->empty()) {
        delete g_shared;
        g_shared = nullptr;
    }
    // owner deletes the object even when Save raises. The object's destructor then sees Modified
    // still set, tries once more, and prints any failure.
    std::unique_ptr<TUniqueIniFile> owner(shared);
    if (owner->FModified) owner->Save(); // a failure reaches the caller; the content goes
}

void TPLVIniFile::DropChangesAndRelease() {
    // The flag belongs to the shared content, so changes made through other handles are dropped
    // too. A later write through a remaining handle sets it again.
    if (FShared) FShared->FModified = false;
    Release();
}

// These forwards act on the shared content, so a write through one handle is seen by every handle
// on the same file.
std::string TPLVIniFile::ReadString(const std::string& Section, const std::string& Ident, const std::string& Default) {
    return FShared->ReadString(Section, Ident, Default);
}
void TPLVIniFile::WriteString(const std::string& Section, const std::string& Ident, const std::string& Value) {
    FShared->WriteString(Section, Ident, Value);
}
double TPLVIniFile::ReadFloat(const std::string& Section, const std::string& Ident, double Default) {
    // A point always works, whatever the locale; otherwise the locale's form.
    double value;
    // The point is tried first, so "1.5" always reads as 1.5. "1,5" is read only where ',' is the
    // locale's separator.
    if (ParseDecimal(ReadString(Section, Ident, ""), '.', value)) return value;
    return TCustomIniFile::ReadFloat(Section, Ident, Default);
}
void TPLVIniFile::ReadSection(const std::string& Section, TStrings& Strings) { FShared->ReadSection(Section, Strings); }
void TPLVIniFile::ReadSections(TStrings& Strings) { FShared->ReadSections(Strings); }
void TPLVIniFile::ReadSectionValues(const std::string& Section, TStrings& Strings) {
    FShared->ReadSectionValues(Section, Strings);
}
void TPLVIniFile::EraseSection(const std::string& Section) { FShared->EraseSection(Section); }
void TPLVIniFile::DeleteKey(const std::string& Section, const std::string& Ident) {
    FShared->DeleteKey(Section, Ident);
}
// This saves at once: a failure raises, and Modified stays set.
void TPLVIniFile::UpdateFile() { FShared->Save(); }

} // namespace znx
