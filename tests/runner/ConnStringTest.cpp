// The ADO/OLE DB -> ODBC connection-string translation and the failure texts.
#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/connstring.h"
#include "platform/dataaccess.h"
#include "platform/error.h"
#include "tests/support/ConnStringCases.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::test;

namespace {
// The FreeTDS driver's name; the translator treats it differently from other drivers.
const std::string kTds = "FreeTDS";
const std::string kMs = "ODBC Driver 18 for SQL Server";
// Only translations for the FreeTDS driver end with these two attributes; output for other drivers
// never has them.
const std::string kTdsTail = ";TDS_Version=7.4;ClientCharset=UTF-8";

// Failures come back as text starting with "ERROR: ", so one table can hold both translations and
// error messages.
std::string Translate(const std::string& ado, const std::string& driver) {
    try {
        return TranslateAdoConnection(ado, driver).ConnectionString;
    } catch (const Error& e) {
        return "ERROR: " + e.Message();
    }
}
} // namespace

// Whatever the input order, the output lists Driver, Server, Port, Database, UID, PWD,
// Trusted_Connection, APP, WSID and the encryption settings in that order, and drops the provider
// and every keyword it does not use.
TEST(ConnString, Translation) {
    struct Case {
        std::string ado, driver, odbc;
    };
    // For FreeTDS a port after a comma moves to its own Port attribute, while the other driver
    // keeps "host,port". "(local)" and a leading "." become localhost. Integrated security drops
    // the user name, and a missing server gives localhost.
    const Case cases[] = {
        // the profile's usual form; provider dropped, unknown keywords ignored
        {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=heslo;Initial Catalog=KORAL;"
         "Data Source=SERVER01",
         kTds, "Driver={FreeTDS};Server=SERVER01;Database=KORAL;UID=sa;PWD=heslo" + kTdsTail},
        {"Provider=SQLOLEDB.1;Persist Security Info=False;User ID=sa;Password=heslo;Initial Catalog=KORAL;"
         "Data Source=SERVER01",
         kMs, "Driver={ODBC Driver 18 for SQL Server};Server=SERVER01;Database=KORAL;UID=sa;PWD=heslo"},
        // server forms
        {"Provider=SQLNCLI11;Server=tcp:db.example.org,1433;UID=u;PWD=p", kTds,
         "Driver={FreeTDS};Server=db.example.org;Port=1433;UID=u;PWD=p" + kTdsTail},
        {"Provider=SQLNCLI11;Server=tcp:db.example.org,1433;UID=u;PWD=p", kMs,
         "Driver={ODBC Driver 18 for SQL Server};Server=db.example.org,1433;UID=u;PWD=p"},
        {"Provider=MSOLEDBSQL;Address=SRV\\KORAL;User ID=u", kTds,
         "Driver={FreeTDS};Server=SRV\\KORAL;UID=u" + kTdsTail},
        {"Provider=SQLOLEDB;Network Address=10.0.0.5, 2106 ;User ID=u", kMs,
         "Driver={ODBC Driver 18 for SQL Server};Server=10.0.0.5,2106;UID=u"},
        {"Provider=SQLOLEDB;Data Source=(local);Integrated Security=SSPI", kTds,
         "Driver={FreeTDS};Server=localhost;Trusted_Connection=Yes" + kTdsTail},
        {"Data Source=.\\SQLEXPRESS;Trusted_Connection=yes;User ID=ignored", kMs,
         "Driver={ODBC Driver 18 for SQL Server};Server=localhost\\SQLEXPRESS;Trusted_Connection=Yes"},
        {"Provider=SQLOLEDB", kTds, "Driver={FreeTDS};Server=localhost" + kTdsTail},
        // keywords in any letter case, blanks around them, synonyms, the last one wins
        {"  PROVIDER = sqloledb.1 ; data SOURCE = h ; initial  catalog = a ; Database = b ; uid = x", kTds,
         "Driver={FreeTDS};Server=h;Database=b;UID=x" + kTdsTail},
        // quoting: ' and " with the quote doubled inside; ; inside quotes
        {"Data Source=h;User ID='o''brien';Password=\"a;b\"\"c\"", kTds,
         "Driver={FreeTDS};Server=h;UID=o'brien;PWD={a;b\"c}" + kTdsTail},
        // values that could inject an attribute are braced, } doubled
        {"Data Source=h;User ID=u;Password=\"x;Database=master\"", kTds,
         "Driver={FreeTDS};Server=h;UID=u;PWD={x;Database=master}" + kTdsTail},
        {"Data Source=h;Password='}{;DSN=evil'", kMs,
         "Driver={ODBC Driver 18 for SQL Server};Server=h;PWD={}}{;DSN=evil}"},
        // FreeTDS ends a braced value at "};" and doubles nothing
        {"Data Source=h;Password='}{;x}'", kTds, "Driver={FreeTDS};Server=h;PWD={}{;x}}" + kTdsTail},
        {"Data Source=h;Password='a};DSN=evil'", kTds,
         "ERROR: A connection value holding \"};\" cannot be passed to the FreeTDS driver"},
        // a quoted "DSN=" inside a value does not make an ODBC string of it
        {"Data Source=h;Password='x;DSN=evil'", kTds, "Driver={FreeTDS};Server=h;PWD={x;DSN=evil}" + kTdsTail},
        {"Data Source=h;Password=' padded '", kMs, "Driver={ODBC Driver 18 for SQL Server};Server=h;PWD={ padded }"},
        // "==" is a literal "=" in a keyword (and so an unknown keyword here)
        {"Data Source=h;a==b=c;User ID=u", kTds, "Driver={FreeTDS};Server=h;UID=u" + kTdsTail},
        // application, workstation, encryption
        {"Data Source=h;Application Name=Vykonar;Workstation ID=PC 1;Use Encryption for Data=True", kTds,
         "Driver={FreeTDS};Server=h;APP=Vykonar;WSID=PC 1;Encryption=require" + kTdsTail},
        {"Data Source=h;Use Encryption for Data=False;Trust Server Certificate=True", kMs,
         "Driver={ODBC Driver 18 for SQL Server};Server=h;Encrypt=no;TrustServerCertificate=yes"},
        {"Data Source=h;Use Encryption for Data=False", kTds, "Driver={FreeTDS};Server=h" + kTdsTail},
        // a driver path is braced as well
        {"Data Source=h", "/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so",
         "Driver={/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so};Server=h" + kTdsTail},
        // ODBC strings pass unchanged
        {"Driver={FreeTDS};Server=h;Port=1;UID=u;PWD={a;b}", kMs, "Driver={FreeTDS};Server=h;Port=1;UID=u;PWD={a;b}"},
        {"dsn=Koral;uid=u", kTds, "dsn=Koral;uid=u"},
        // Czech text stays as it is
        {"Data Source=h;Initial Catalog=Účetnictví;User ID=údržba", kTds,
         "Driver={FreeTDS};Server=h;Database=Účetnictví;UID=údržba" + kTdsTail},
        // bad input gets a clear error
        {"Provider=Microsoft.Jet.OLEDB.4.0;Data Source=c:\\db.mdb", kTds,
         "ERROR: The provider \"Microsoft.Jet.OLEDB.4.0\" is not supported; use a SQL Server provider or an ODBC "
         "connection string"},
        {"Provider='SQLOLEDB;Password=S3cr3t';Data Source=h", kTds,
         "ERROR: The provider is not supported; use a SQL Server provider or an ODBC connection string"},
        {"Data Source=h,port", kTds,
         "ERROR: Connection string is not valid: \"Data Source\" names no valid port number"},
        {"Data Source=h,70000", kTds,
         "ERROR: Connection string is not valid: \"Data Source\" names no valid port number"},
        {"Data Source=h;Password='abc", kTds,
         "ERROR: Connection string is not valid: the value of \"Password\" lacks its closing quote"},
        {"Data Source=h;Password='a'b", kTds,
         "ERROR: Connection string is not valid: text follows the quoted value of \"Password\""},
        {"Data Source=h;justaword", kTds, "ERROR: Connection string is not valid: part 2 is no keyword=value pair"},
        {"=x", kTds, "ERROR: Connection string is not valid: part 1 has no keyword"},
        // a password typed wrongly is not quoted back
        {"Data Source=h;Password==S3cr3t", kTds,
         "ERROR: Connection string is not valid: part 2 is no keyword=value pair"},
        {"Data Source=h;Password S3cr3t", kTds,
         "ERROR: Connection string is not valid: part 2 is no keyword=value pair"},
        {"Data Source=h;Password=Tajne;Heslo123", kTds,
         "ERROR: Connection string is not valid: part 3 is no keyword=value pair"},
        {"Data Source=h;Heslo='S3cr3t", kTds,
         "ERROR: Connection string is not valid: the value of part 2 lacks its closing quote"},
        {"Data Source=h;Connect Timeout=soon", kTds,
         "ERROR: Connection string is not valid: \"Connect Timeout\" is no number of seconds"},
    };
    // Labelling each failure with the input string shows which row went wrong.
    for (const auto& c : cases) EXPECT_EQ(Translate(c.ado, c.driver), c.odbc) << c.ado;
}

TEST(ConnString, ConnectTimeoutBecomesTheLoginTimeOut) {
    // An absent timeout is -1, while an explicit 0 stays 0, so "not given" and "zero" remain
    // distinct.
    EXPECT_EQ(TranslateAdoConnection("Data Source=h", kTds).LoginTimeout, -1);
    EXPECT_EQ(TranslateAdoConnection("Data Source=h;Connect Timeout=7", kTds).LoginTimeout, 7);
    EXPECT_EQ(TranslateAdoConnection("Data Source=h;connection timeout = 0", kTds).LoginTimeout, 0);
    // The timeout goes into LoginTimeout and never into the string; the search for "imeout" covers
    // both spellings of the keyword.
    EXPECT_EQ(TranslateAdoConnection("Data Source=h;Connect Timeout=7", kTds).ConnectionString.find("imeout"),
              std::string::npos);
}

// Each value is braced by OdbcValue and parsed back. There must be exactly three pairs, with the
// value unchanged under PWD and UID untouched after it, including stray braces, a leading or
// trailing blank, and the empty value.
TEST(ConnString, BracedValuesComeBackWhole) {
    // Whatever a value holds, the ODBC parser finds the same value under the
    // same keyword and no other attribute.
    const std::string values[] = {"plain", "a;b", "{x}", "}", "}}", "{", "a}b;c={d", " lead", "trail ", ";DSN=x;", ""};
    for (const auto& v : values) {
        const std::string odbc = "Driver={FreeTDS};PWD=" + OdbcValue(v) + ";UID=u";
        const auto pairs = ParseOdbcConnectionString(odbc);
        ASSERT_EQ(pairs.size(), 3u) << odbc;
        EXPECT_EQ(pairs[1].first, "PWD");
        EXPECT_EQ(pairs[1].second, v) << odbc;
        EXPECT_EQ(pairs[2], (std::pair<std::string, std::string>{"UID", "u"}));
    }
}

// The fixture holds the data link text that the first expectation spells out.
TEST(ConnString, DataLinkFile) {
    // The file's UTF-16 comes out in the system code page (Windows-1250 on a
    // Czech Windows), as every other text of the connection.
    const std::string udl = std::string(ZNX_FIXTURES_DIR) + "/sql/planora.udl";
    // DataLinkInitString returns the connection string stored in the file.
    EXPECT_EQ(DataLinkInitString(ReadFile(udl)),
              Sys("Provider=SQLOLEDB.1;Password=\"tajn;é\";Persist Security Info=True;User ID=údržba;"
                  "Initial Catalog=Účetnictví;Data Source=SRV01\\KORAL,1455;Use Procedure for Prepare=1;"
                  "Auto Translate=True;Packet Size=4096;Workstation ID=PC-RECEPCE;Use Encryption for Data=False;"
                  "Tag with column collation when possible=False"));
    // With a file named, the translation uses the file's keywords. The port is split off, the
    // password holding ";" is braced, and the file's encryption set to False leaves no attribute
    // for FreeTDS.
    EXPECT_EQ(Translate("FILE NAME=" + udl, kTds),
              Sys("Driver={FreeTDS};Server=SRV01\\KORAL;Port=1455;Database=Účetnictví;UID=údržba;PWD={tajn;é};"
                  "WSID=PC-RECEPCE" +
                  kTdsTail));
    // the string's own keywords win over the file's
    EXPECT_EQ(
        Translate("Provider=MSDASQL;File Name=" + udl + ";Initial Catalog=jiná", kMs),
        "ERROR: The provider \"MSDASQL\" is not supported; use a SQL Server provider or an ODBC connection string");
    // The quoted file name is read whole. The string's own catalog and encryption setting replace
    // the file's, giving Database=jiná and Encrypt=yes.
    EXPECT_EQ(Translate("File Name='" + udl + Sys("';Initial Catalog=jiná;Use Encryption for Data=True"), kMs),
              Sys("Driver={ODBC Driver 18 for SQL Server};Server=SRV01\\KORAL,1455;Database=jiná;UID=údržba;"
                  "PWD={tajn;é};WSID=PC-RECEPCE;Encrypt=yes"));

    TempDir dir;
    // UTF-8 with its mark, LF line ends, an ODBC string inside
    WriteFile(dir / "odbc.udl", "\xEF\xBB\xBF[oledb]\n; comment\nDriver={FreeTDS};Server=x\n");
    // A byte-order mark, a section header and a comment line are skipped, and the ODBC string
    // found passes unchanged.
    EXPECT_EQ(Translate("File Name=" + dir / "odbc.udl", kMs), "Driver={FreeTDS};Server=x");
    // UTF-16LE without a mark
    std::string noMark;
    // Each ASCII byte is followed by a zero byte, which gives UTF-16LE text with no byte-order
    // mark.
    for (char c : std::string("[oledb]\r\nData Source=y\r\n")) noMark += std::string{c, '\0'};
    WriteFile(dir / "nomark.udl", noMark);
    EXPECT_EQ(Translate("File Name=" + dir / "nomark.udl", kTds), "Driver={FreeTDS};Server=y" + kTdsTail);
    WriteFile(dir / "nested.udl", "[oledb]\nFile Name=" + udl + "\n");
    // A data link file may not name another data link file; this is reported as an invalid string.
    EXPECT_EQ(Translate("File Name=" + dir / "nested.udl", kTds),
              "ERROR: Connection string is not valid: a data link file names another data link file");
    const std::string missing = Translate("File Name=" + dir / "none.udl", kTds);
    // Only the start of the message is checked, so any text after the quoted path is accepted.
    EXPECT_EQ(missing.rfind("ERROR: Cannot read the data link file \"" + dir / "none.udl" + "\"", 0), 0u) << missing;
}

TEST(ConnString, DriverChoiceFollowsTheOverride) {
    // The helper puts the environment variable back when the test ends.
    test::ScopedEnv env;
    env.Set("ZNX_ODBC_DRIVER", "ODBC Driver 17 for SQL Server");
    EXPECT_EQ(ChooseOdbcDriver(), "ODBC Driver 17 for SQL Server");
    // No FreeTDS tail appears, because the overriding driver is not FreeTDS.
    EXPECT_EQ(TranslateConnectionString("Data Source=h"), "Driver={ODBC Driver 17 for SQL Server};Server=h");
    env.Unset("ZNX_ODBC_DRIVER");
    // Here tdsodbc is registered as "FreeTDS" and no Microsoft driver is installed.
    EXPECT_EQ(ChooseOdbcDriver(), "FreeTDS");
    // A library path counts as FreeTDS too, so such a driver path also gets the FreeTDS handling.
    EXPECT_TRUE(IsFreeTdsDriver("/usr/lib/x86_64-linux-gnu/odbc/libtdsodbc.so"));
    EXPECT_FALSE(IsFreeTdsDriver("ODBC Driver 18 for SQL Server"));
}

TEST(ConnString, FailureTextsFromDiagnostics) {
    struct Case {
        std::vector<TDiagRecord> records;
        std::string text;
    };
    // Bracketed prefixes are removed, and driver follow-ups and informational records beside a
    // server error are dropped. Repeated server errors appear once each, in order. With no server
    // error only the first driver message is kept, and no records give empty text.
    const Case cases[] = {
        // prefixes go; the server's error stays as sent
        {{{"42S02", 208, "[unixODBC][FreeTDS][SQL Server]Invalid object name 'x'."}}, "Invalid object name 'x'."},
        // a driver follow-up to the server's error adds nothing
        {{{"42000", 911, "[FreeTDS][SQL Server]Database 'x' does not exist."},
          {"HY000", 0, "[FreeTDS][SQL Server]Could not change database"}},
         "Database 'x' does not exist."},
        // several server errors: all, in order, each once
        {{{"42000", 3201, "[FreeTDS][SQL Server]Cannot open backup device 'X'."},
          {"42000", 3013, "[FreeTDS][SQL Server]BACKUP DATABASE is terminating abnormally."},
          {"42000", 3013, "[FreeTDS][SQL Server]BACKUP DATABASE is terminating abnormally."}},
         "Cannot open backup device 'X'. BACKUP DATABASE is terminating abnormally."},
        // informational messages beside an error are left out
        {{{"01000", 0, "[FreeTDS][SQL Server]10 percent processed."}, {"42000", 50000, "[FreeTDS][SQL Server]Chyba"}},
         "Chyba"},
        // a failure that only comes with an informational record keeps it
        {{{"01000", 20017, "[FreeTDS][SQL Server]Unexpected EOF from the server"}}, "Unexpected EOF from the server"},
        // driver messages only: the first, repeats and restatements dropped
        {{{"HYT00", 0, "[FreeTDS][SQL Server]Timeout expired"},
          {"HY008", 0, "[FreeTDS][SQL Server]Operation was cancelled"}},
         "Timeout expired"},
        // line breaks inside a message become blanks: the log keeps one line per event
        {{{"42000", 50000, "[FreeTDS][SQL Server]first line\r\nsecond line"}}, "first line  second line"},
        {{}, ""},
    };
    // Every case must combine to exactly its expected line.
    for (const auto& c : cases) EXPECT_EQ(CombineDiagnostics(c.records), c.text);
    // Only leading bracketed prefixes are removed: "[c]" after the text stays, and an unclosed
    // bracket leaves the text as it was.
    EXPECT_EQ(StripDiagPrefixes("[a][b]text [c]"), "text [c]");
    EXPECT_EQ(StripDiagPrefixes("[unclosed text"), "[unclosed text");
}

// ---- masking, the tokenizer's errors and the composer --------------------------

TEST(ConnString, MaskingAndErrorsShowNoPassword) {
    // Each shared case is checked three ways: masking, the tokenizer's error and a failed
    // translation must none of them show its secret.
    for (const ConnStringCase& c : ConnStringCases()) {
        SCOPED_TRACE(c.Name);
        const std::string masked = MaskSecrets(c.Text);
        EXPECT_FALSE(ShowsSecret(masked, c)) << masked;
        std::string error;
        try {
            (void)ParseAdoConnectionString(c.Text);
        } catch (const TConnStringError& e) {
            error = e.Message();
        }
        // An empty error text must match exactly the cases marked as parsing.
        EXPECT_EQ(error.empty(), c.Parses) << error;
        EXPECT_FALSE(ShowsSecret(error, c)) << error;
        const std::string translated = Translate(c.Text, kTds);
        // Only error texts are checked, because a successful translation carries the password in
        // PWD by design.
        if (translated.rfind("ERROR: ", 0) == 0) {
            EXPECT_FALSE(ShowsSecret(translated, c)) << translated;
        }
    }
}

TEST(ConnString, MaskShowsOnlyHarmlessPlainValues) {
    struct Case {
        const char* in;
        const char* out;
    };
    // A password's value becomes ********. A quoted value is masked even under a harmless keyword.
    // Pairs after that become ******** whole, and a part without "=" is masked too. Blanks at the
    // ends and empty parts go, while blanks around "=" stay. A data link path is shown.
    const Case cases[] = {
        {"Provider=SQLOLEDB.1;Password=heslo;Persist Security Info=True;User ID=sa;Initial Catalog=KORAL;"
         "Data Source=SRV\\KORAL,1455",
         "Provider=SQLOLEDB.1;Password=********;Persist Security Info=True;User ID=sa;Initial Catalog=KORAL;"
         "Data Source=SRV\\KORAL,1455"},
        {"Driver={FreeTDS};Server=h;PWD={a;b}", "Driver={FreeTDS};Server=h;PWD=********"},
        {"Data Source='h;x';Jet OLEDB:Database Password=p;Packet Size=4096", "Data Source=********;********;********"},
        {"  user id = u ; ; password", "user id = u;********"},
        {"", ""},
        {"FILE NAME=/etc/znx/planora.udl", "FILE NAME=/etc/znx/planora.udl"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecrets(c.in), c.out) << c.in;
}

TEST(ConnString, ComposerRoundTripsEveryValue) {
    const std::string values[] = {"plain",    "a;b",    "'x'",   "\"q\"",     "both ' and \"",
                                  " lead",    "trail ", "\tx\n", "{braced}",  "}",
                                  "a}b;c={d", "==",     "",      "Účetnictví"};
    // For both forms every value must parse back from the composed text exactly, in order and
    // under its keyword.
    for (TConnForm form : {TConnForm::Ado, TConnForm::Odbc}) {
        TConnectionPairs pairs;
        for (const std::string& v : values) pairs.emplace_back("K" + std::to_string(pairs.size()), v);
        // Only the ADO form gets a keyword holding "=", so only that form has to carry such a
        // keyword through.
        if (form == TConnForm::Ado) pairs.emplace_back("a=b", "keyword with an equals sign");
        const std::string text = ComposeConnectionString(pairs, form);
        EXPECT_EQ(ParseConnectionString(text, form), pairs) << text;
    }
    // Keywords the form cannot represent are refused: ";" in ADO, "=" in ODBC, and an empty
    // keyword.
    EXPECT_THROW((void)ComposeConnectionString({{"a;b", "x"}}, TConnForm::Ado), TConnStringError);
    EXPECT_THROW((void)ComposeConnectionString({{"a=b", "x"}}, TConnForm::Odbc), TConnStringError);
    EXPECT_THROW((void)ComposeConnectionString({{"", "x"}}, TConnForm::Ado), TConnStringError);
}

TEST(ConnString, OneKeywordTable) {
    // Matching ignores letter case and blanks at the ends, and treats a run of inner blanks like a
    // single blank.
    EXPECT_EQ(ClassifyConnKey(" Initial   CATALOG "), TConnKey::Database);
    EXPECT_EQ(ClassifyConnKey("pwd"), TConnKey::Password);
    EXPECT_EQ(ClassifyConnKey("Trusted_Connection"), TConnKey::Integrated);
    EXPECT_EQ(ClassifyConnKey("Packet Size"), TConnKey::Other);
    // Each key has one name in the table: Server comes back as "Data Source".
    EXPECT_EQ(ConnKeyName(TConnKey::Server), "Data Source");
    // A keyword containing "Password" under a prefix is still secret, while the user name is not.
    EXPECT_TRUE(IsSecretConnKey("Jet OLEDB:Database Password"));
    EXPECT_FALSE(IsSecretConnKey("User ID"));
}
