/*
 * Converts between an ADO connection string and the builder's fields. BuildFieldsOf parses the
 * string and sorts each keyword by its class into a field, keeping unknown keywords in Other.
 * ConnectionStringOf composes a new string from the fields in a fixed order and appends the kept
 * pairs. Provider and the persist flag are always written anew, so a round trip replaces whatever
 * values they held.
 */
#include "editor/core/ConnBuild.h"

#include "platform/text.h"

namespace znx::editor {

TConnBuildFields BuildFieldsOf(const std::string& ConnectionString) {
    TConnBuildFields fields;
    for (const auto& [key, value] : ParseConnectionString(ConnectionString, TConnForm::Ado)) {
        switch (ClassifyConnKey(key)) {
        case TConnKey::Server:
            // A keyword that appears twice keeps the later value.
            fields.Server = value;
            break;
        case TConnKey::Database:
            fields.Database = value;
            break;
        case TConnKey::User:
            fields.User = value;
            break;
        case TConnKey::Password:
            fields.Password = value;
            break;
        case TConnKey::Integrated:
            // Any other value, e.g. "false" or "no", leaves integrated login off; letter case is
            // ignored.
            fields.Integrated = SameTextAZ(value, "SSPI") || SameTextAZ(value, "true") || SameTextAZ(value, "yes");
            break;
        case TConnKey::Provider:
        case TConnKey::PersistSecurity:
            break; // written anew
        default:
            fields.Other.emplace_back(key, value);
        }
    }
    return fields;
}

std::string ConnectionStringOf(const TConnBuildFields& Fields) {
    TConnectionPairs pairs{{"Provider", "SQLOLEDB.1"}};
    if (Fields.Integrated) {
        pairs.emplace_back("Integrated Security", "SSPI");
        pairs.emplace_back("Persist Security Info", "False");
    } else {
        // An empty password is left out entirely, while the user ID is written even when it is
        // empty.
        if (!Fields.Password.empty()) pairs.emplace_back("Password", Fields.Password);
        pairs.emplace_back("Persist Security Info", "True");
        pairs.emplace_back("User ID", Trim(Fields.User));
    }
    const std::string database = Trim(Fields.Database);
    if (!database.empty()) pairs.emplace_back("Initial Catalog", database);
    pairs.emplace_back("Data Source", Trim(Fields.Server));
    // Kept keywords come after the builder's own, in the order they were parsed.
    pairs.insert(pairs.end(), Fields.Other.begin(), Fields.Other.end());
    return ComposeConnectionString(pairs, TConnForm::Ado);
}

} // namespace znx::editor
