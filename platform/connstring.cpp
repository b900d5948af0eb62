/*
 * Reads connection strings in the ADO (OLE DB) and ODBC forms, writes them back, names and masks
 * their keywords, and turns an ADO string into an ODBC one for a given driver. One tokenizer,
 * steered by a TSyntax, splits text into TPart records. Each part keeps its offsets, keyword,
 * value and any fault, so that ParseConnectionString, MaskSecrets, IsOdbcConnectionString and
 * OdbcAttribute can each decide how to treat bad parts. Translation first passes an ODBC string
 * through unchanged. Otherwise it reads an optional data link file, gathers the recognised
 * keywords with the last occurrence winning, and emits ODBC attributes in a fixed order, quoted
 * with OdbcValue.
 */
#include "platform/connstring.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/error.h"
#include "platform/files.h"
#include "platform/text.h"

namespace znx {

// ---------------------------------------------------------------------------
// The tokenizer

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Only space, tab, CR and LF count as blanks, so other control bytes survive trimming.
std::string TrimBlanks(std::string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsBlank(s[b])) ++b;
    while (e > b && IsBlank(s[e - 1])) --e;
    return std::string(s.substr(b, e - b));
}

// Keyword in one canonical form: lower case a-z, inner blanks collapsed.
std::string CanonicalKey(std::string_view key) {
    std::string out;
    bool blank = false;
    for (char c : key) {
        if (IsBlank(c)) {
            // Blanks are only remembered once something has been written, and a space is only
            // pushed before a following character, so leading and trailing blanks vanish: "  User
            // ID " becomes "user id".
            blank = !out.empty();
            continue;
        }
        if (blank) out.push_back(' ');
        blank = false;
        // Only ASCII A-Z is folded; bytes of other code pages pass through unchanged.
        out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
    return out;
}

// What opens a quoted value and how a keyword is read. The masker reads
// with every quoting at once, so whatever either form takes as one value it
// takes as one too.
struct TSyntax {
    bool Quotes;        // ' and " (Ado)
    bool Braces;        // { } (Odbc)
    bool DoubledEquals; // "==" in a keyword is "=" (Ado)
};
constexpr TSyntax kAdoSyntax{true, false, true};
constexpr TSyntax kOdbcSyntax{false, true, false};
// Without DoubledEquals, "a==b" reads as keyword "a" with the unquoted value "=b".
constexpr TSyntax kAnySyntax{true, true, false};

enum class TFault { None, NoEquals, NoKeyword, Unclosed, TextAfterQuote };

struct TPart {
    // Offsets into the tokenized text, which the masker uses to copy a part verbatim.
    size_t Begin = 0, End = 0; // the part's text, without the ";" that ends it
    std::string Key, Value;
    // Stays 0 for an unquoted value.
    char Quote = 0; // the quote or brace that opened the value
    TFault Fault = TFault::None;
};

// Faults are recorded on the part, not thrown, so callers that must go on past bad text (masking,
// detection) still see every part. Runs of ';' and blanks between parts are skipped, so "a=1;;b=2"
// gives two parts.
std::vector<TPart> Tokenize(std::string_view s, const TSyntax& syntax) {
    std::vector<TPart> parts;
    const size_t n = s.size();
    size_t i = 0;
    while (i < n) {
        while (i < n && (IsBlank(s[i]) || s[i] == ';')) ++i;
        if (i >= n) break;
        TPart part;
        part.Begin = i;
        bool haveEq = false;
        while (i < n) {
            if (s[i] == '=') {
                // ADO escape: "a==b=c" yields keyword "a=b" and value "c".
                if (syntax.DoubledEquals && i + 1 < n && s[i + 1] == '=') {
                    part.Key.push_back('=');
                    i += 2;
                    continue;
                }
                haveEq = true;
                ++i;
                break;
            }
            // A ';' before any '=' ends the part, which becomes a NoEquals part.
            if (s[i] == ';') break;
            part.Key.push_back(s[i++]);
        }
        part.Key = TrimBlanks(part.Key);
        // End stops at the ';' (or the end of the text), and the loop resumes there.
        if (!haveEq) {
            part.Fault = TFault::NoEquals;
            part.End = i;
            parts.push_back(std::move(part));
            continue;
        }
        if (part.Key.empty()) part.Fault = TFault::NoKeyword;
        while (i < n && IsBlank(s[i])) ++i;
        // An opening quote or brace is only recognised as the first non-blank character of the
        // value; one later in the value is literal text.
        const bool quoted =
            i < n && ((syntax.Quotes && (s[i] == '\'' || s[i] == '"')) || (syntax.Braces && s[i] == '{'));
        if (quoted) {
            part.Quote = s[i];
            const char close = s[i] == '{' ? '}' : s[i];
            ++i;
            bool closed = false;
            while (i < n) {
                if (s[i] == close) {
                    // A doubled closing character is one literal character: 'it''s' gives it's,
                    // and {a}}b} gives a}b.
                    if (i + 1 < n && s[i + 1] == close) {
                        part.Value.push_back(close);
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                part.Value.push_back(s[i++]);
            }
            if (!closed) {
                // Nothing after an unclosed quote can be told from its value.
                part.Fault = TFault::Unclosed;
                // The part swallows the rest of the text and tokenizing stops, so no later part is
                // produced.
                part.End = n;
                parts.push_back(std::move(part));
                break;
            }
            while (i < n && IsBlank(s[i])) ++i;
            if (i < n && s[i] != ';') {
                // An earlier NoKeyword fault is kept; the stray text up to the next ';' is
                // dropped.
                if (part.Fault == TFault::None) part.Fault = TFault::TextAfterQuote;
                while (i < n && s[i] != ';') ++i;
            }
        } else {
            const size_t start = i;
            while (i < n && s[i] != ';') ++i;
            // Unquoted values are trimmed and taken up to the next ';' as they stand, quotes
            // included.
            part.Value = TrimBlanks(s.substr(start, i - start));
        }
        part.End = i;
        parts.push_back(std::move(part));
    }
    return parts;
}

// A part named for a message: the keyword as the table spells it, or its
// number; never the text of the string.
std::string PartName(const TPart& part, size_t index) {
    // An unrecognised keyword has no table name and falls back to its position, so text of the
    // string never reaches a message.
    const std::string name = ConnKeyName(ClassifyConnKey(part.Key));
    if (!name.empty()) return "\"" + name + "\"";
    return "part " + std::to_string(index + 1);
}

// Being noreturn, it lets the switch cases below go without break.
[[noreturn]] void Invalid(const std::string& detail) { throw TConnStringError(detail); }

} // namespace

TConnStringError::TConnStringError(const std::string& What) : Error("Connection string is not valid: " + What) {}

// The first faulty part throws, so there is never a partial result. Keywords are trimmed but keep
// their case, and duplicates are kept in order.
TConnectionPairs ParseConnectionString(std::string_view text, TConnForm form) {
    const std::vector<TPart> parts = Tokenize(text, form == TConnForm::Ado ? kAdoSyntax : kOdbcSyntax);
    TConnectionPairs pairs;
    pairs.reserve(parts.size());
    for (size_t k = 0; k < parts.size(); ++k) {
        const TPart& p = parts[k];
        const char* what = p.Quote == '{' ? "brace" : "quote";
        switch (p.Fault) {
        case TFault::None:
            break;
        case TFault::NoEquals:
            // Parts are numbered from 1 in messages.
            Invalid("part " + std::to_string(k + 1) + " is no keyword=value pair");
        case TFault::NoKeyword:
            Invalid("part " + std::to_string(k + 1) + " has no keyword");
        case TFault::Unclosed:
            Invalid("the value of " + PartName(p, k) + " lacks its closing " + what);
        case TFault::TextAfterQuote:
            Invalid("text follows the " + std::string(p.Quote == '{' ? "braced" : "quoted") + " value of " +
                    PartName(p, k));
        }
        pairs.emplace_back(p.Key, p.Value);
    }
    return pairs;
}

TConnectionPairs ParseAdoConnectionString(std::string_view text) { return ParseConnectionString(text, TConnForm::Ado); }
TConnectionPairs ParseOdbcConnectionString(std::string_view text) {
    return ParseConnectionString(text, TConnForm::Odbc);
}

// ---------------------------------------------------------------------------
// The composer

namespace {

std::string AdoValue(std::string_view v) {
    // Quoting is needed when the value holds ';', has edge blanks that the reader would trim, or
    // starts with a quote that would open quoting. Example: a;"b becomes "a;""b".
    const bool needs =
        v.find(';') != std::string_view::npos ||
        (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back()) || v.front() == '\'' || v.front() == '"' ||
                        v.front() == '=')); // "==" right after the "=" would join the keyword
    if (!needs) return std::string(v);
    // Double quotes always, with inner double quotes doubled, which the tokenizer reads back as
    // one.
    const char q = '"';
    std::string out(1, q);
    for (char c : v) {
        out.push_back(c);
        if (c == q) out.push_back(q);
    }
    out.push_back(q);
    return out;
}

} // namespace

std::string ComposeConnectionString(const TConnectionPairs& pairs, TConnForm form) {
    std::string out;
    for (size_t k = 0; k < pairs.size(); ++k) {
        const auto& [key, value] = pairs[k];
        const std::string trimmed = TrimBlanks(key);
        // A keyword must survive the reader unchanged: it must be non-empty, have no edge blanks
        // and no ';'. ODBC has no escape for '=', so there a keyword holding '=' is refused.
        const bool storable = !trimmed.empty() && trimmed.size() == key.size() && key.find(';') == std::string::npos &&
                              (form == TConnForm::Ado || key.find('=') == std::string::npos);
        if (!storable) Invalid("part " + std::to_string(k + 1) + " has a keyword that cannot be written");
        if (!out.empty()) out += ';';
        if (form == TConnForm::Ado) {
            // The ADO form doubles '=' in keywords, so "a=b" is written as "a==b".
            for (char c : key) out += c == '=' ? std::string("==") : std::string(1, c);
            out += '=' + AdoValue(value);
        } else {
            out += key + '=' + OdbcValue(value);
        }
    }
    return out;
}

// ---------------------------------------------------------------------------
// The keyword table

namespace {

struct TKeySpelling {
    const char* Canonical;
    TConnKey Key;
};

// The first spelling of each keyword is the one messages use.
const TKeySpelling kKeys[] = {
    {"provider", TConnKey::Provider},
    {"data source", TConnKey::Server},
    {"server", TConnKey::Server},
    {"address", TConnKey::Server},
    {"addr", TConnKey::Server},
    {"network address", TConnKey::Server},
    {"initial catalog", TConnKey::Database},
    {"database", TConnKey::Database},
    {"user id", TConnKey::User},
    {"uid", TConnKey::User},
    {"user", TConnKey::User},
    {"password", TConnKey::Password},
    {"pwd", TConnKey::Password},
    {"integrated security", TConnKey::Integrated},
    {"trusted_connection", TConnKey::Integrated},
    {"connect timeout", TConnKey::Timeout},
    {"connection timeout", TConnKey::Timeout},
    {"application name", TConnKey::App},
    {"app", TConnKey::App},
    {"workstation id", TConnKey::Workstation},
    {"wsid", TConnKey::Workstation},
    {"use encryption for data", TConnKey::Encrypt},
    {"encrypt", TConnKey::Encrypt},
    {"trust server certificate", TConnKey::TrustCert},
    {"trustservercertificate", TConnKey::TrustCert},
    {"file name", TConnKey::FileName},
    {"driver", TConnKey::Driver},
    {"dsn", TConnKey::Dsn},
    {"filedsn", TConnKey::FileDsn},
    {"persist security info", TConnKey::PersistSecurity},
    {"port", TConnKey::Port},
};

// ConnKeyName indexes this array by the enumerator's numeric value, so its order must follow
// TConnKey. The empty first entry is the name that PartName takes as "no name".
const char* const kNames[] = {
    "",
    "Provider",
    "Data Source",
    "Initial Catalog",
    "User ID",
    "Password",
    "Integrated Security",
    "Connect Timeout",
    "Application Name",
    "Workstation ID",
    "Use Encryption for Data",
    "Trust Server Certificate",
    "File Name",
    "Driver",
    "DSN",
    "FILEDSN",
    "Persist Security Info",
    "Port",
};

} // namespace

// Matching uses the canonical form, so "USER  ID" and "user id" both classify as User. The first
// spelling in the table that matches wins.
TConnKey ClassifyConnKey(std::string_view key) {
    const std::string canonical = CanonicalKey(key);
    for (const TKeySpelling& k : kKeys)
        if (canonical == k.Canonical) return k.Key;
    return TConnKey::Other;
}

std::string ConnKeyName(TConnKey key) { return kNames[static_cast<size_t>(key)]; }

bool IsSecretConnKey(std::string_view key) {
    const std::string canonical = CanonicalKey(key);
    // Beyond Password itself, any keyword whose canonical form contains "password" or "pwd" counts
    // as secret, for example "proxy password".
    return ClassifyConnKey(key) == TConnKey::Password || canonical.find("password") != std::string::npos ||
           canonical.find("pwd") != std::string::npos;
}

// ---------------------------------------------------------------------------
// The masker

bool IsPlainConnValue(std::string_view value) {
    for (char c : value) {
        const auto u = static_cast<unsigned char>(c);
        // A value with control bytes or connection-string syntax characters is not shown verbatim,
        // since its text could read differently or hide a secret's fragment. Messages use the same
        // test for file names and providers.
        if (u < 0x20 || u == 0x7F || std::string_view(";='\"{}").find(c) != std::string_view::npos) return false;
    }
    return true;
}

std::string MaskSecrets(std::string_view text) {
    static const std::string kStars = "********";
    std::string out;
    // Reading with all quotings at once keeps a quoted ';' from splitting a value into a part that
    // could leak.
    for (const TPart& p : Tokenize(text, kAnySyntax)) {
        if (!out.empty()) out += ';';
        const TConnKey key = ClassifyConnKey(p.Key);
        // Unparseable parts and unknown keywords are replaced entirely, keyword too; secret
        // keywords keep their keyword. For example, "Server=db1;Pwd=x;Foo=bar" gives
        // "Server=db1;Pwd=********;********".
        if (p.Fault == TFault::NoEquals || p.Fault == TFault::NoKeyword || key == TConnKey::Other ||
            IsSecretConnKey(p.Key)) {
            out += key == TConnKey::Other || p.Fault == TFault::NoEquals || p.Fault == TFault::NoKeyword
                       ? kStars
                       : p.Key + "=" + kStars;
            continue;
        }
        // The original slice, trimmed, is shown only for a faultless part with a plain value;
        // otherwise only its keyword is shown.
        if (p.Fault == TFault::None && IsPlainConnValue(p.Value))
            out += TrimBlanks(text.substr(p.Begin, p.End - p.Begin));
        else
            out += p.Key + "=" + kStars;
    }
    return out;
}

// ---------------------------------------------------------------------------

bool IsOdbcConnectionString(std::string_view s) {
    // Read as the OLE DB form first, so a quoted value that merely holds
    // "DSN=" cannot make a profile's string count as an ODBC one.
    std::vector<TPart> parts = Tokenize(s, kAdoSyntax);
    for (const TPart& p : parts)
        if (p.Fault != TFault::None) {
            // Any fault in the ADO reading makes it reread as ODBC, where braces group values.
            parts = Tokenize(s, kOdbcSyntax); // braces: only ODBC has them
            break;
        }
    for (const TPart& p : parts) {
        // A NoKeyword part has an empty keyword, which classifies as Other, so only NoEquals parts
        // need skipping.
        if (p.Fault == TFault::NoEquals) continue;
        const TConnKey k = ClassifyConnKey(p.Key);
        if (k == TConnKey::Driver || k == TConnKey::Dsn || k == TConnKey::FileDsn) return true;
    }
    return false;
}

// The first matching part wins. An absent keyword and an empty value both give "".
std::string OdbcAttribute(std::string_view s, std::string_view key) {
    const std::string wanted = CanonicalKey(key);
    for (const TPart& p : Tokenize(s, kOdbcSyntax))
        if (p.Fault != TFault::NoEquals && CanonicalKey(p.Key) == wanted) return p.Value;
    return {};
}

std::string OdbcValue(std::string_view v, bool freeTds) {
    // Braces are needed for ';', '{' or '}' anywhere, or for edge blanks that would be trimmed.
    const bool needs =
        v.find_first_of(";{}") != std::string_view::npos || (!v.empty() && (IsBlank(v.front()) || IsBlank(v.back())));
    if (!needs) return std::string(v);
    std::string out = "{";
    if (freeTds) {
        // FreeTDS ends a braced value at the first "};" (or the string's
        // last "}") and knows no doubling; "};" inside cannot be passed.
        if (v.find("};") != std::string_view::npos)
            throw Error("A connection value holding \"};\" cannot be passed to the FreeTDS driver");
        out += v;
        out.push_back('}');
        return out;
    }
    // Standard ODBC doubling of '}': a}b becomes {a}}b}.
    for (char c : v) {
        out.push_back(c);
        if (c == '}') out.push_back('}');
    }
    out.push_back('}');
    return out;
}

std::string DataLinkInitString(std::string_view bytes) {
    // The file's text in the system code page; strict, so a password is
    // never passed on altered.
    const auto u = [&](size_t k) { return static_cast<unsigned char>(bytes[k]); };
    std::string text;
    // UTF-16LE with its byte order mark; a failed conversion throws under the strict policy.
    if (bytes.size() >= 2 && u(0) == 0xFF && u(1) == 0xFE) {
        text = Utf16ToAnsi(Utf16LeBytesToUtf16(bytes.substr(2), TTextPolicy::Strict), TTextPolicy::Strict);
    } else if (bytes.size() >= 3 && u(0) == 0xEF && u(1) == 0xBB && u(2) == 0xBF) {
        text = Utf8ToCodePage(bytes.substr(3), AnsiCodePage(), TTextPolicy::Strict);
    } else if (bytes.size() >= 2 && u(1) == 0 && u(0) != 0) { // UTF-16LE without its mark
        text = Utf16ToAnsi(Utf16LeBytesToUtf16(bytes, TTextPolicy::Strict), TTextPolicy::Strict);
    } else {
        text = std::string(bytes);
    }
    size_t pos = 0;
    // The `<=` lets the last line be read even without a trailing newline. CRLF produces an empty
    // line between the two that is skipped.
    while (pos <= text.size()) {
        size_t end = text.find_first_of("\r\n", pos);
        if (end == std::string::npos) end = text.size();
        std::string line = TrimBlanks(std::string_view(text).substr(pos, end - pos));
        pos = end + 1;
        // Empty lines and lines starting with ';' are comments.
        if (line.empty() || line[0] == ';') continue;
        // The section header is skipped whatever its case or inner blanks.
        if (CanonicalKey(line) == "[oledb]") continue;
        // Text after a NUL is cut off, as a UTF-16 conversion can leave one at the end.
        if (line.find('\0') != std::string::npos) line.resize(line.find('\0'));
        // The first remaining line is the init string; the rest of the file is ignored.
        return line;
    }
    return {};
}

bool IsFreeTdsDriver(std::string_view driver) {
    const std::string d = CanonicalKey(driver);
    // A substring test, so both a driver name and a library path containing "tdsodbc" count.
    return d.find("freetds") != std::string::npos || d.find("tdsodbc") != std::string::npos;
}

// ---------------------------------------------------------------------------
// Translation

namespace {

using Key = TConnKey;

Key Classify(const std::string& key) {
    const TConnKey k = ClassifyConnKey(key);
    // ODBC-only keywords and Persist Security Info are ignored when translating, and the port is
    // taken from Data Source only.
    return k == TConnKey::Driver || k == TConnKey::Dsn || k == TConnKey::FileDsn || k == TConnKey::PersistSecurity ||
                   k == TConnKey::Port
               ? TConnKey::Other
               : k;
}

bool IsTrue(const std::string& v) {
    const std::string c = CanonicalKey(v);
    // Canonical form, so " Yes " and "SSPI" count; anything else, including an empty value, is
    // false.
    return c == "true" || c == "yes" || c == "sspi" || c == "1" || c == "-1";
}

bool KnownProvider(const std::string& provider) {
    const std::string p = CanonicalKey(provider);
    // An empty provider is accepted.
    if (p.empty() || p == "sqloledb" || p == "sqloledb.1" || p == "msoledbsql" || p.rfind("msoledbsql.", 0) == 0)
        return true;
    // Any SQLNCLI version is accepted by prefix.
    return p.rfind("sqlncli", 0) == 0; // SQLNCLI, SQLNCLI10, SQLNCLI11, SQLNCLI11.1 ...
}

struct Settings {
    // A std::map ordered by key; output order comes from TranslateAdoConnection, not from the map.
    std::map<Key, std::string> values; // the last occurrence of a keyword wins
};

void Collect(const TConnectionPairs& pairs, Settings& s, std::string* fileName) {
    for (const auto& [key, value] : pairs) {
        Key k = Classify(key);
        if (k == Key::Other) continue;
        if (k == Key::FileName) {
            // Without a place for the name, the pairs come from a data link file, and a nested
            // file is refused.
            if (!fileName) Invalid("a data link file names another data link file");
            *fileName = value;
            continue;
        }
        // A later value overwrites an earlier one.
        s.values[k] = value;
    }
}

struct ServerParts {
    std::string host, instance, port;
};

// For example, "tcp:srv\inst,1500" gives host "srv", instance "inst" and port "1500". The "tcp:"
// prefix is matched without regard to case.
ServerParts SplitServer(const std::string& dataSource) {
    std::string v = TrimBlanks(dataSource);
    if (v.size() >= 4 && CanonicalKey(v.substr(0, 4)) == "tcp:") v = TrimBlanks(v.substr(4));
    ServerParts p;
    // The last comma separates the port.
    const size_t comma = v.rfind(',');
    if (comma != std::string::npos) {
        p.port = TrimBlanks(v.substr(comma + 1));
        v = TrimBlanks(v.substr(0, comma));
        int32_t port = 0;
        // The digit check rejects signs or other text that the integer parse might accept; the
        // range 1..65535 rejects 0.
        if (!TryStrToInt(p.port, port) || port < 1 || port > 65535 ||
            p.port.find_first_not_of("0123456789") != std::string::npos)
            Invalid("\"Data Source\" names no valid port number");
    }
    const size_t slash = v.find('\\');
    if (slash != std::string::npos) {
        p.instance = v.substr(slash + 1);
        v = v.substr(0, slash);
    }
    // The local machine in the forms the Windows client understands.
    if (v.empty() || v == "." || CanonicalKey(v) == "(local)") v = "localhost";
    p.host = v;
    return p;
}

void Add(std::string& out, const std::string& key, const std::string& value, bool freeTds) {
    if (!out.empty()) out += ';';
    // Only the value is quoted; keywords here are fixed ODBC names.
    out += key + '=' + OdbcValue(value, freeTds);
}

} // namespace

TOdbcConnectSettings TranslateAdoConnection(const std::string& ado, const std::string& driver,
                                            const TFileReader& readFile) {
    TOdbcConnectSettings result;
    // A string that names a driver, DSN or FileDSN is already ODBC and is returned unchanged, with
    // no further checks.
    if (IsOdbcConnectionString(ado)) {
        result.ConnectionString = ado;
        result.PassedThrough = true;
        return result;
    }
    Settings s;
    std::string fileName;
    const TConnectionPairs pairs = ParseAdoConnectionString(ado);
    // The last File Name in the string is the one read. It is read before the string's own
    // keywords are collected, so that those can override the file's.
    for (const auto& [key, value] : pairs)
        if (Classify(key) == Key::FileName) fileName = value;
    if (!fileName.empty()) {
        std::string bytes;
        // An injected reader replaces ReadWholeFile; its failures propagate unchanged.
        if (readFile) {
            bytes = readFile(fileName);
        } else {
            try {
                bytes = ReadWholeFile(fileName);
            } catch (const Error& e) {
                // The file's name is shown only when it cannot be a piece of a secret.
                if (!IsPlainConnValue(fileName))
                    throw Error("Cannot read the data link file named in the connection string");
                throw Error("Cannot read the data link file \"" + fileName + "\": " + e.Message());
            }
        }
        const std::string init = DataLinkInitString(bytes);
        // An ODBC init line in the file is passed through, and the string's own keywords are then
        // dropped.
        if (IsOdbcConnectionString(init)) {
            result.ConnectionString = init;
            result.PassedThrough = true;
            return result;
        }
        Collect(ParseAdoConnectionString(init), s, nullptr);
    }
    std::string ignored;
    // The File Name was handled above; here it only needs somewhere to go.
    Collect(pairs, s, &ignored); // the string's own keywords win over the file's

    // Only an explicitly given provider is checked; its name is quoted only when it is plain.
    if (s.values.count(Key::Provider) && !KnownProvider(s.values[Key::Provider]))
        throw Error((IsPlainConnValue(s.values[Key::Provider]) ? "The provider \"" + s.values[Key::Provider] + "\""
                                                               : std::string("The provider")) +
                    " is not supported; use a SQL Server provider or an ODBC connection string");

    const bool freeTds = IsFreeTdsDriver(driver);
    std::string out;
    // The driver is always braced: names have blanks, paths may too.
    std::string braced = "Driver={";
    // '}' is doubled for every driver, FreeTDS included.
    for (char c : driver) {
        braced.push_back(c);
        if (c == '}') braced.push_back('}');
    }
    out = braced + "}";

    // A missing Data Source becomes "", which SplitServer maps to "localhost".
    const ServerParts server = SplitServer(s.values.count(Key::Server) ? s.values[Key::Server] : "");
    if (freeTds) {
        // FreeTDS takes the port as its own attribute; the other drivers take host\instance,port
        // in Server.
        Add(out, "Server", server.instance.empty() ? server.host : server.host + "\\" + server.instance, freeTds);
        if (!server.port.empty()) Add(out, "Port", server.port, freeTds);
    } else {
        std::string v = server.host;
        if (!server.instance.empty()) v += "\\" + server.instance;
        if (!server.port.empty()) v += "," + server.port;
        Add(out, "Server", v, freeTds);
    }
    if (s.values.count(Key::Database) && !s.values[Key::Database].empty())
        Add(out, "Database", s.values[Key::Database], freeTds);
    // Integrated security drops UID and PWD even if they are given.
    if (s.values.count(Key::Integrated) && IsTrue(s.values[Key::Integrated])) {
        Add(out, "Trusted_Connection", "Yes", freeTds);
    } else {
        if (s.values.count(Key::User)) Add(out, "UID", s.values[Key::User], freeTds);
        if (s.values.count(Key::Password)) Add(out, "PWD", s.values[Key::Password], freeTds);
    }
    if (s.values.count(Key::App) && !s.values[Key::App].empty()) Add(out, "APP", s.values[Key::App], freeTds);
    if (s.values.count(Key::Workstation) && !s.values[Key::Workstation].empty())
        Add(out, "WSID", s.values[Key::Workstation], freeTds);
    if (s.values.count(Key::Encrypt)) {
        const bool on = IsTrue(s.values[Key::Encrypt]);
        // With FreeTDS, encryption off writes nothing, leaving the driver's own default in place.
        if (freeTds) {
            if (on) Add(out, "Encryption", "require", freeTds);
        } else {
            Add(out, "Encrypt", on ? "yes" : "no", freeTds);
        }
    }
    // TrustServerCertificate is never written for FreeTDS.
    if (s.values.count(Key::TrustCert) && !freeTds)
        Add(out, "TrustServerCertificate", IsTrue(s.values[Key::TrustCert]) ? "yes" : "no", freeTds);
    if (freeTds) {
        // FreeTDS always gets a fixed protocol version and UTF-8 client charset.
        Add(out, "TDS_Version", "7.4", freeTds);
        Add(out, "ClientCharset", "UTF-8", freeTds);
    }
    if (s.values.count(Key::Timeout)) {
        int32_t t = 0;
        const std::string v = TrimBlanks(s.values[Key::Timeout]);
        // The timeout becomes LoginTimeout, not an attribute. Negative or non-numeric values
        // throw; 0 is accepted.
        if (!TryStrToInt(v, t) || t < 0) Invalid("\"Connect Timeout\" is no number of seconds");
        result.LoginTimeout = t;
    }
    // For example, with driver "ODBC Driver 17 for SQL Server", "Provider=SQLOLEDB;Data
    // Source=srv,1500;Initial Catalog=db;User ID=u;Password=p" yields "Driver={ODBC Driver 17 for
    // SQL Server};Server=srv,1500;Database=db;UID=u;PWD=p".
    result.ConnectionString = out;
    return result;
}

} // namespace znx
