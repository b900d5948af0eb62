// The ODBC connection through FreeTDS against the TDS test server.
#include <gtest/gtest.h>

#include <chrono>

#include "platform/dataaccess.h"
#include "platform/error.h"
#include "tests/tds/TdsServer.h"

using namespace znx;
using namespace znx::test;

namespace {
// The texts are UTF-8 here and in the system code page for the connection.
std::string Execute(TDataConnection& c, const std::string& text) {
    // Both outcomes become one string so EXPECT_EQ can compare them alike: "OK" on success, or the
    // error's message converted back to UTF-8 when an Error is thrown.
    try {
        c.Execute(Sys(text));
        return "OK";
    } catch (const Error& e) {
        return Utf8(e.Message());
    }
}
} // namespace

// The user name, password, application name, database name and batch text all hold letters outside
// ASCII, and each is compared with its UTF-8 original on the server side, so any lossy code-page
// step between Sys and the wire shows up as a mismatch.
TEST(DataAccess, CzechTextReachesTheServerIntact) {
    TTdsConfig cfg;
    cfg.databases = {"master", "Účetnictví_ŘŽČ"};
    cfg.users = {{"údržba", "heslíčko"}};
    TTdsServer server(cfg);
    TDataConnection c;
    // The Application Name appended here must come back unchanged in the login record, checked at
    // records[0].app.
    c.ConnectionString = Sys(server.AdoString("údržba", "heslíčko") + ";Application Name=Plánovač");
    c.DefaultDatabase = Sys("Účetnictví_ŘŽČ");
    // Nothing opened the connection before, so this first Execute also logs in; the check after it
    // confirms the connection stays open.
    EXPECT_EQ(Execute(c, "select N'Příliš žluťoučký kůň úpěl ďábelské ódy' -- ěščřžýáíéůú ĚŠČŘŽÝÁÍÉŮÚ\r\n"), "OK");
    EXPECT_TRUE(c.Connected());
    // The server's error text, with its quotes and accented letters, must arrive unchanged as the
    // exception's message.
    EXPECT_EQ(Execute(c, "x --@error 50000 16 Tabulka 'Účty' je zamčená\r\n"), "Tabulka 'Účty' je zamčená");
    const auto records = server.Records();
    ASSERT_GE(records.size(), 4u);
    EXPECT_EQ(records[0].user, "údržba");
    EXPECT_EQ(records[0].app, "Plánovač");
    const auto batches = server.UserBatches();
    ASSERT_EQ(batches.size(), 2u);
    // The batch ran with the DefaultDatabase current, so that database was selected before the
    // first user batch.
    EXPECT_EQ(batches[0].db, "Účetnictví_ŘŽČ");
    EXPECT_EQ(batches[0].text, "select N'Příliš žluťoučký kůň úpěl ďábelské ódy' -- ěščřžýáíéůú ĚŠČŘŽÝÁÍÉŮÚ\r\n");
    // conn identifies the server-side connection, so equal values mean the second Execute reused
    // the open connection instead of logging in again.
    EXPECT_EQ(batches[1].conn, batches[0].conn) << "one open connection serves both";
}

// The password holds ';', '=' and braces inside single quotes; it must reach the server whole as
// the password, and none of its pieces may be read as another attribute.
TEST(DataAccess, PasswordsWithSeparatorsCannotInjectAttributes) {
    // The password holds what would end the attribute and name a database.
    const std::string password = "a;Database=tempdb;}{x}";
    TTdsConfig cfg;
    cfg.users = {{"sa", password}};
    TTdsServer server(cfg);
    TDataConnection c;
    c.ConnectionString = "Provider=SQLOLEDB.1;Data Source=127.0.0.1," + std::to_string(server.Port()) +
                         ";User ID=sa;Password='" + password + "'";
    // cfg.users holds only this pair, so "OK" already shows the server received the whole quoted
    // value as the password.
    EXPECT_EQ(Execute(c, "select 1"), "OK");
    const auto records = server.Records();
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records[0].kind, "login");
    // A login record's text holds the requested database, as the Initial Catalog check in
    // SettingsOfTheConnection shows, so an empty text means "Database=tempdb" inside the password
    // was not taken as an attribute.
    EXPECT_EQ(records[0].text, "") << "no database slipped into the login";
    // With no database named in the login, the first batch runs in master.
    EXPECT_EQ(server.UserBatches().at(0).db, "master");
}

TEST(DataAccess, ListsTheServersCatalogs) {
    TTdsConfig cfg;
    // The names include non-ASCII letters and a space, and ListCatalogs must return all of them in
    // the server's order.
    cfg.databases = {"master", "tempdb", "KORAL_2024", "Účetnictví", "my db"};
    TTdsServer server(cfg);
    TDataConnection c;
    c.ConnectionString = server.AdoString();
    std::vector<std::string> names;
    // ListCatalogs yields strings in the system code page; Utf8 converts each back so the vector
    // compares directly with cfg.databases.
    for (const std::string& n : c.ListCatalogs()) names.push_back(Utf8(n));
    EXPECT_EQ(names, cfg.databases);
    bool listed = false;
    // The catalogs must come from an sp_tables RPC, which the server records with kind "rpc".
    for (const auto& r : server.Records()) listed |= r.kind == "rpc" && r.text == "sp_tables";
    EXPECT_TRUE(listed);
}

TEST(DataAccess, EveryResultIsReadAndTheConnectionStaysUsable) {
    TTdsServer server;
    TDataConnection c;
    c.ConnectionString = server.AdoString();
    // rows, messages and several statements: all read, no cancel needed
    EXPECT_EQ(Execute(c, "a --@rows 500\r\nb --@info 0 hotovo\r\nc --@ok\r\nd --@rows 2\r\n"), "OK");
    // The first statement succeeds and the second fails with native error 547; only the failing
    // statement's message is reported.
    EXPECT_EQ(Execute(c, "a --@ok\r\nb --@error 547 16 The DELETE statement conflicted.\r\n"),
              "The DELETE statement conflicted.");
    // A plain batch after the failure shows the connection was left ready for the next request.
    EXPECT_EQ(Execute(c, "select 2"), "OK");
    for (const auto& r : server.Records()) EXPECT_NE(r.kind, "attention") << "a result was left unread";
    // Close drops the connection, and the Execute after it logs in again by itself.
    c.Close();
    EXPECT_FALSE(c.Connected());
    EXPECT_EQ(Execute(c, "select 3"), "OK") << "Execute opens again";
}

TEST(DataAccess, SettingsOfTheConnection) {
    TTdsServer server;
    {
        TDataConnection c;
        // The login's Initial Catalog and DefaultDatabase differ on purpose: the login opens
        // tempdb, then DefaultDatabase switches to model before the user batch runs.
        c.ConnectionString = server.AdoString() + ";Initial Catalog=tempdb";
        c.DefaultDatabase = "model"; // selected after the login's database
        EXPECT_EQ(Execute(c, "select 1"), "OK");
        EXPECT_EQ(server.UserBatches().at(0).db, "model");
        EXPECT_EQ(server.Records().at(0).text, "tempdb") << "Initial Catalog goes into the login";
    }
    // The block's closing brace destroyed c, and AllClosed shows that no connection stayed open
    // afterwards.
    EXPECT_TRUE(server.AllClosed()) << "destroying the object closes the connection";
    TDataConnection bad;
    bad.ConnectionString = server.AdoString() + ";Initial Catalog=nosuch";
    // A login to a missing catalog yields two server messages, which the expected text shows
    // joined by a space.
    EXPECT_EQ(Execute(bad, "select 1"),
              "Login failed for user 'sa'. Cannot open database \"nosuch\" requested by the login. The login failed.")
        << "both server messages, in the order the driver ranks them";
    // A failed login leaves the object disconnected, so a later Execute would try to log in again.
    EXPECT_FALSE(bad.Connected());
    TDataConnection broken;
    // The single quote that opens the Password value is never closed, and the expected message
    // names that attribute.
    broken.ConnectionString = "Data Source=h;Password='x";
    EXPECT_EQ(Execute(broken, "select 1"),
              "Connection string is not valid: the value of \"Password\" lacks its closing quote");
}

TEST(DataAccess, TheBatchRunsOnAfterAFailedStatement) {
    // The server goes on after a statement's error; the client reads every
    // later result, so nothing is cancelled and every error is reported.
    if (UnderWine())
        GTEST_SKIP() << "Wine's ODBC bridge passes unixODBC's SQLMoreResults through, which ends the batch after "
                        "a failed first statement; the Linux build reads it through the driver, Windows' own "
                        "driver manager does not stop";
    TTdsServer server;
    TDataConnection c;
    c.ConnectionString = server.AdoString();
    // The first and fourth statements fail while the two between them succeed; both error messages
    // are expected joined by a space, in batch order.
    EXPECT_EQ(Execute(c, "a --@error 2627 14 Violation of PRIMARY KEY constraint.\r\nb --@ok\r\n"
                         "c --@rows 3\r\nd --@error 50000 16 Druhá chyba\r\n"),
              "Violation of PRIMARY KEY constraint. Druhá chyba");
    for (const auto& r : server.Records()) EXPECT_NE(r.kind, "attention") << "the rest of the batch was cancelled";
    EXPECT_EQ(Execute(c, "select 2 --@ok\r\n"), "OK") << "the connection stays usable";
}

TEST(DataAccess, ConnectTimeoutBoundsTheLogin) {
    TTdsConfig cfg;
    cfg.silent = true; // the server takes the connection and never answers
    TTdsServer server(cfg);
    TDataConnection c;
    // Connect Timeout=1 limits the login to one second.
    c.ConnectionString = server.AdoString() + ";Connect Timeout=1";
    const auto start = std::chrono::steady_clock::now();
    // The message names the server as host,port, the form the AdoString Data Source uses.
    EXPECT_EQ(Execute(c, "select 1"), "Timeout expired (server 127.0.0.1," + std::to_string(server.Port()) + ")");
    const auto took = std::chrono::steady_clock::now() - start;
    // The 900 ms lower bound leaves room for timer granularity while showing the client really
    // waited; the 10 s upper bound separates this from the 15 s default.
    EXPECT_GE(took, std::chrono::milliseconds(900));
    EXPECT_LT(took, std::chrono::seconds(10)) << "not the default 15 s";
}

TEST(DataAccess, LaterErrorsAfterResultsWithoutRows) {
    TTdsServer server;
    TDataConnection c;
    c.ConnectionString = server.AdoString();
    // statements that return no rows and no count come before the failing one
    EXPECT_EQ(Execute(c, "a --@ok\r\nb --@ok\r\nc --@error 50000 16 third\r\n"), "third");
    // A result with zero rows is added among the statements that come before the failing one.
    EXPECT_EQ(Execute(c, "a --@ok\r\nb --@rows 0\r\nc --@ok\r\nd --@error 50000 16 fourth\r\n"), "fourth");
    // Here the directive stands on a line of its own after the statement, in a batch of one
    // statement.
    EXPECT_EQ(Execute(c, "a\r\n--@error 50000 16 last of one\r\n"), "last of one");
    for (const auto& r : server.Records()) EXPECT_NE(r.kind, "attention");
}

// The error type carries the driver's SQLSTATE and the server's message
// number beside the message, which stays the log's text.
TEST(DataAccess, FailuresCarryTheirSqlStateAndNativeError) {
    TTdsServer server;
    struct Outcome {
        std::string message, state;
        long native = -1;
    };
    // Only TDataError is caught, so when nothing is thrown the outcome keeps native -1 and an
    // empty state, and any other Error propagates out of the lambda.
    auto run = [](TDataConnection& c, const std::string& text) {
        Outcome o;
        try {
            c.Execute(Sys(text));
        } catch (const TDataError& e) {
            o = {Utf8(e.Message()), e.SqlState(), e.NativeError()};
        }
        return o;
    };
    TDataConnection failing;
    failing.ConnectionString = server.AdoString();
    // The first number of the directive comes back as NativeError. The SQLSTATE is checked only
    // for its five-character length, because its exact value comes from the driver.
    const Outcome statement = run(failing, "x --@error 2627 14 Violation of PRIMARY KEY constraint.\r\n");
    EXPECT_EQ(statement.message, "Violation of PRIMARY KEY constraint.");
    EXPECT_EQ(statement.native, 2627);
    EXPECT_EQ(statement.state.size(), 5u) << statement.state;

    TDataConnection noDatabase;
    noDatabase.ConnectionString = server.AdoString();
    // Selecting a database that does not exist fails with native error 911.
    noDatabase.DefaultDatabase = "nosuch";
    const Outcome use = run(noDatabase, "select 1");
    EXPECT_EQ(use.native, 911) << use.message;

    TDataConnection slow;
    slow.ConnectionString = server.AdoString();
    // CommandTimeout=1 against a statement the server delays for 5 seconds must end with the ODBC
    // timeout state HYT00.
    slow.CommandTimeout = 1;
    const Outcome timeout = run(slow, "x --@delay 5\r\n");
    EXPECT_EQ(timeout.state, "HYT00") << timeout.message;

    TDataConnection refused;
    // Port 1 on the loopback address refuses the connection, which ODBC reports as the
    // communication-link failure 08S01.
    refused.ConnectionString = "Provider=SQLOLEDB.1;Data Source=127.0.0.1,1;User ID=sa;Password=x";
    const Outcome closed = run(refused, "select 1");
    EXPECT_EQ(closed.state, "08S01") << closed.message;
}
