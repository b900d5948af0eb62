#include "editor/core/ConnBuild.h"

#include <initializer_list>

#include "platform/text.h"

namespace znx::editor {
namespace {

bool IsKey(const std::string& key, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (SameTextAZ(key, n)) return true;
    return false;
}

} // namespace

TConnBuildFields BuildFieldsOf(const std::string& ConnectionString) {
    TConnBuildFields fields;
    TConnectionPairs pairs;
    try {
        pairs = ParseAdoConnectionString(ConnectionString);
    } catch (const std::exception&) {
        return fields;
    }
    for (auto& [key, value] : pairs) {
        if (IsKey(key, {"Data Source", "Server", "Address", "Addr", "Network Address"}))
            fields.Server = value;
        else if (IsKey(key, {"Initial Catalog", "Database"}))
            fields.Database = value;
        else if (IsKey(key, {"User ID", "UID"}))
            fields.User = value;
        else if (IsKey(key, {"Password", "PWD"}))
            fields.Password = value;
        else if (IsKey(key, {"Integrated Security", "Trusted_Connection"}))
            fields.Integrated = SameTextAZ(value, "SSPI") || SameTextAZ(value, "true") || SameTextAZ(value, "yes");
        else if (IsKey(key, {"Provider", "Persist Security Info"}))
            continue; // written anew
        else
            fields.Other.emplace_back(key, value);
    }
    return fields;
}

std::string QuoteAdoValue(const std::string& Value) {
    const bool needs = Value.find_first_of(";='\"") != std::string::npos ||
                       (!Value.empty() && (Value.front() == ' ' || Value.back() == ' '));
    if (!needs) return Value;
    std::string quoted = "\"";
    for (char c : Value) {
        if (c == '"') quoted += '"';
        quoted += c;
    }
    return quoted + '"';
}

std::string ConnectionStringOf(const TConnBuildFields& Fields) {
    std::string text = "Provider=SQLOLEDB.1";
    if (Fields.Integrated) {
        text += ";Integrated Security=SSPI;Persist Security Info=False";
    } else {
        if (!Fields.Password.empty()) text += ";Password=" + QuoteAdoValue(Fields.Password);
        text += ";Persist Security Info=True;User ID=" + QuoteAdoValue(Trim(Fields.User));
    }
    const std::string database = Trim(Fields.Database);
    if (!database.empty()) text += ";Initial Catalog=" + QuoteAdoValue(database);
    text += ";Data Source=" + QuoteAdoValue(Trim(Fields.Server));
    for (const auto& [key, value] : Fields.Other) {
        std::string escapedKey;
        for (char c : key) escapedKey += c == '=' ? std::string("==") : std::string(1, c);
        text += ";" + escapedKey + "=" + QuoteAdoValue(value);
    }
    return text;
}

} // namespace znx::editor
