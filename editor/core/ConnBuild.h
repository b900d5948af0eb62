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

// The fields of a connection string, by the keyword table; raises
// TConnStringError for a string that does not follow the rules.
TConnBuildFields BuildFieldsOf(const std::string& ConnectionString);
// The provider's connection string of the fields, through the one composer.
std::string ConnectionStringOf(const TConnBuildFields& Fields);

} // namespace znx::editor
