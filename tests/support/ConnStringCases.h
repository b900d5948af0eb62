#pragma once
// Connection strings as administrators type them, typos included, each with
// the password pieces it holds. The runner's log, `vykonar-profile show` and
// the editor's dialog are checked against the same table: none of them may
// show any of the pieces. Every string points at a closed local port, so a
// connection attempt fails at once.

#include <string>
#include <vector>

namespace znx::test {

struct ConnStringCase {
    const char* Name;
    std::string Text;
    std::vector<std::string> Secrets; // every piece that must not be shown
    bool Parses;                      // whether the ADO form's rules accept it
};

inline const std::vector<ConnStringCase>& ConnStringCases() {
    static const std::vector<ConnStringCase> cases = {
        {"plain password",
         "Provider=SQLOLEDB.1;Password=Pl41nPw;User ID=sa;Data Source=127.0.0.1,1",
         {"Pl41nPw"},
         true},
        {"doubled equals",
         "Provider=SQLOLEDB.1;Password==S3cr3t;User ID=sa;Data Source=127.0.0.1,1",
         {"S3cr3t"},
         false},
        {"blank for equals",
         "Provider=SQLOLEDB.1;Password S3cr3t;User ID=sa;Data Source=127.0.0.1,1",
         {"S3cr3t"},
         false},
        {"password split by a semicolon",
         "Provider=SQLOLEDB.1;Password=Tajne;Hxslo9q7;Data Source=127.0.0.1,1",
         {"Tajne", "Hxslo9q7"},
         false},
        {"tab before a quoted value",
         "Provider=SQLOLEDB.1;Password=\t'Ab;cd}ef';User ID=sa;Data Source=127.0.0.1,1",
         {"Ab;cd}ef"},
         true},
        {"doubled quote inside",
         "Provider=SQLOLEDB.1;Pwd=\"Xy}z;w\"\"q\";Data Source=127.0.0.1,1",
         {"Xy}z;w\"q"},
         true},
        {"unclosed quote", "Provider=SQLOLEDB.1;Password='Unkl0z3d;Data Source=127.0.0.1,1", {"Unkl0z3d"}, false},
        {"text after the quote",
         "Provider=SQLOLEDB.1;Password='Qu0tx9' Tr4x1q;Data Source=127.0.0.1,1",
         {"Qu0tx9", "Tr4x1q"},
         false},
        {"keyword typo", "Provider=SQLOLEDB.1;Pasword=Typ0dPw;Data Source=127.0.0.1,1", {"Typ0dPw"}, true},
        {"braced ODBC value", "Driver={FreeTDS};Server=127.0.0.1;Port=1;UID=sa;PWD={Bq}}x7;d}", {"Bq}x7;d"}, false},
        {"password before a quote in the server",
         "Provider=SQLOLEDB.1;Data Source='127.0.0.1,1;Password=Inn3rPw';Password=0uqzPw",
         {"Inn3rPw", "0uqzPw"},
         true},
    };
    return cases;
}

// Whether the text shows a piece of any secret of the case: three or more
// characters in a row of one of them.
inline bool ShowsSecret(const std::string& shown, const ConnStringCase& c) {
    for (const std::string& secret : c.Secrets)
        for (size_t i = 0; i + 3 <= secret.size(); ++i)
            if (shown.find(secret.substr(i, 3)) != std::string::npos) return true;
    return false;
}

} // namespace znx::test
