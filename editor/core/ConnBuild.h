#pragma once
// The connection-string builder's rules, free of any window toolkit: the
// fields it shows for an ADO connection string of the SQL Server provider,
// and the string it composes from them.

#include <string>

#include "platform/connstring.h"

namespace znx::editor {

struct TConnBuildFields {
    std::string Server;
    bool Integrated = false; // the system's integrated login instead of user and password
    std::string User;
    std::string Password;
    std::string Database;
    TConnectionPairs Other; // keywords the builder does not show, kept as they were
};

// The fields of a connection string; a string that does not follow the
// keyword=value rules gives empty fields.
TConnBuildFields BuildFieldsOf(const std::string& ConnectionString);
// The provider's connection string of the fields.
std::string ConnectionStringOf(const TConnBuildFields& Fields);
// A value as written in a connection string: quoted when it holds ";", "=",
// a quote or blanks at either end.
std::string QuoteAdoValue(const std::string& Value);

} // namespace znx::editor
