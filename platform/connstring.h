#pragma once
// Translation of ADO/OLE DB connection strings (as the server profiles and the
// editor keep them) into ODBC connection strings for a SQL Server driver.
// Pure text work: no driver is asked here (see dataaccess.h for the choice
// of the installed driver).

#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/error.h"

namespace znx {

// One keyword and its value as written (keyword without surrounding blanks,
// value with its quotes removed).
using TConnectionPairs = std::vector<std::pair<std::string, std::string>>;

// The two forms of connection strings. Both are "keyword=value" parts
// separated by ";", blanks (space, tab, CR, LF) around keywords and plain
// values ignored.
//   Ado:  values quoted with ' or " (the quote doubled inside); "==" in a
//         keyword stands for a literal "=".
//   Odbc: values braced with { } ("}}" inside for "}").
enum class TConnForm { Ado, Odbc };

// A connection string that does not follow its form's rules. The message
// says what is wrong and where (the keyword as the keyword table spells it,
// or the number of the part), never any text of the string, which could
// hold a password.
class TConnStringError : public Error {
public:
    explicit TConnStringError(const std::string& What);
};

// The one tokenizer of connection strings. Raises TConnStringError.
TConnectionPairs ParseConnectionString(std::string_view text, TConnForm form);
// The one composer: the parts as a string of the form, values quoted or
// braced where they must be, so that parsing the result gives every key and
// value back byte for byte. Raises TConnStringError for a keyword the form
// cannot hold (empty, with ";", or for ODBC with "=" or a leading "{").
std::string ComposeConnectionString(const TConnectionPairs& pairs, TConnForm form);

TConnectionPairs ParseAdoConnectionString(std::string_view text);  // TConnForm::Ado
TConnectionPairs ParseOdbcConnectionString(std::string_view text); // TConnForm::Odbc

// The keyword table: what a keyword of either form means (any letter case,
// inner blanks as one).
enum class TConnKey {
    Other,
    Provider,
    Server,
    Database,
    User,
    Password,
    Integrated,
    Timeout,
    App,
    Workstation,
    Encrypt,
    TrustCert,
    FileName,
    Driver,
    Dsn,
    FileDsn,
    PersistSecurity,
    Port
};
TConnKey ClassifyConnKey(std::string_view key);
// The keyword as the table spells it ("Password", "Data Source" ...); empty
// for a keyword the table does not know.
std::string ConnKeyName(TConnKey key);
// Keywords whose value is a secret: Password, PWD and every keyword that
// names a password ("Jet OLEDB:Database Password" ...).
bool IsSecretConnKey(std::string_view key);

// The string with every secret hidden, for logs and screens: only the
// values of the known harmless keywords (server, database, user, provider,
// driver, time-outs ...) are shown, and only when they are plain text; the
// value of any other keyword becomes "********", and a part that cannot be
// parsed in either form, or a keyword the table does not know, becomes
// "********" whole. Never raises.
std::string MaskSecrets(std::string_view text);
// Whether a value may appear in a message or a masked string: without the
// characters that could end or start another part (; = ' " { }) and without
// control characters.
bool IsPlainConnValue(std::string_view value);

// True when the text already is an ODBC connection string (has a Driver= or
// DSN= keyword); such a string is used unchanged.
bool IsOdbcConnectionString(std::string_view text);

// The value of the first attribute of that name (any letter case) of an
// ODBC string; empty if none or the string cannot be parsed.
std::string OdbcAttribute(std::string_view odbc, std::string_view key);

// The value as an ODBC attribute value: braced when it holds ";", "{", "}" or
// leading/trailing blanks, so it can never end its attribute early or add
// another one. Standard ODBC doubles "}" inside; FreeTDS knows no doubling
// and ends the value at "};", so for it such a value raises Error.
std::string OdbcValue(std::string_view value, bool freeTds = false);

// The init string of a data link (.udl) file's content: UTF-16LE (with or
// without BOM) or UTF-8; the "[oledb]" line and ";" comment lines skipped.
// The result is in the system code page.
std::string DataLinkInitString(std::string_view fileBytes);

struct TOdbcConnectSettings {
    std::string ConnectionString; // the ODBC connection string
    int LoginTimeout = -1;        // seconds from Connect Timeout; -1 when not given
    bool PassedThrough = false;   // the input already was an ODBC string
};

// Reads a data link file's bytes; raises Error when it cannot.
using TFileReader = std::function<std::string(const std::string& path)>;

// Whether the driver (a name registered with the driver manager, or a path of
// the driver library) is FreeTDS.
bool IsFreeTdsDriver(std::string_view driver);

// Translates for the given driver. FILE NAME= files are read with readFile
// (the default reads the file from disk).
TOdbcConnectSettings TranslateAdoConnection(const std::string& ado, const std::string& driver,
                                            const TFileReader& readFile = {});

} // namespace znx
