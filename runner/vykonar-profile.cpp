// vykonar-profile: the administrator's tool for the server profiles that
// vykonar reads at the start of every run. On Linux no server product writes
// them, so this is where they are set up: it shows the three profiles as the
// runner loads them (passwords masked), sets a profile's connection text and
// options in the machine-wide or the user's hive, sets the editor's
// connection string (kind 3) and imports regedit exports.
#include <array>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "platform/connstring.h"
#include "platform/console.h"
#include "platform/dataaccess.h"
#include "platform/error.h"
#include "platform/files.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "runner/RunnerInfo.h"
#include "runner/ServerProfiles.h"

namespace {

using namespace znx;

const char* const kUsage = "Usage:\n"
                           "  vykonar-profile show [KIND]\n"
                           "  vykonar-profile test KIND\n"
                           "  vykonar-profile set-connection KIND TEXT|- [--machine|--user]\n"
                           "  vykonar-profile clear-connection KIND [--machine|--user]\n"
                           "  vykonar-profile set-option KIND NAME VALUE [--machine|--user]\n"
                           "  vykonar-profile unset-option KIND NAME [--machine|--user]\n"
                           "  vykonar-profile set-alias KIND NAME VALUE [--machine|--user]\n"
                           "  vykonar-profile unset-alias KIND NAME [--machine|--user]\n"
                           "  vykonar-profile set-ado TEXT|- [--machine|--user]\n"
                           "  vykonar-profile import FILE [--into machine|user|classes] [--codepage CODEPAGE]\n"
                           "  vykonar-profile hives\n"
                           "  vykonar-profile --version\n"
                           "\n"
                           "KIND is 1 or KORAL, 2 or KASTELAN, 3 or CS_ALL. Kinds 1 and 2 are written to\n"
                           "the machine-wide hive unless --user is given, kind 3 to the user's hive\n"
                           "unless --machine is given. TEXT \"-\" reads the text from standard input.\n"
                           "NAME of an option: PORT, CTIMEOUT, ADOTIMEOUT, DIRSHAREDROOT, DATAPATH, INDEX.\n"
                           "Hives: $ZNX_MACHINE_REG or /etc/znx/machine.reg, $ZNX_USER_REG or\n"
                           "${XDG_CONFIG_HOME:-$HOME/.config}/znx/user.reg, $ZNX_CLASSES_REG or\n"
                           "/etc/znx/classes.reg.\n";

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

const char* KindName(int Kind) {
    switch (Kind) {
    case 1:
        return "KORAL";
    case 2:
        return "KASTELAN";
    case 3:
        return "CS_ALL";
    default:
        return "";
    }
}

int ParseKind(const std::string& Text) {
    for (int k = 1; k <= 3; ++k)
        if (Text == std::to_string(k) || SameTextAZ(Text, KindName(k))) return k;
    throw UsageError("unknown profile kind \"" + Text + "\" (1, 2, 3, KORAL, KASTELAN or CS_ALL)");
}

// The text with every password value of the connection string replaced by
// stars, for a driver message that might quote it.
std::string HidePasswords(std::string Text, const std::string& Connection) {
    std::vector<std::string> secrets;
    try {
        const TConnectionPairs pairs =
            ParseConnectionString(Connection, IsOdbcConnectionString(Connection) ? TConnForm::Odbc : TConnForm::Ado);
        for (const auto& [key, value] : pairs)
            if (IsSecretConnKey(key)) secrets.push_back(value);
    } catch (const TConnStringError&) {
        // a string that does not parse: the error names no part of it
    }
    for (const std::string& secret : secrets) {
        if (secret.empty()) continue;
        for (size_t at = Text.find(secret); at != std::string::npos; at = Text.find(secret, at + 8))
            Text.replace(at, secret.size(), "********");
    }
    return Text;
}

// Connects as vykonar would for a task of the kind: with the kind's own
// profile, or profile 3 when the kind has none; to master; runs nothing.
int TestConnection(int Kind) {
    std::array<TSrvOptions, 4> profiles;
    std::array<bool, 4> available{};
    std::array<TProfileSource, 4> sources{};
    for (int k = 1; k <= 3; ++k) {
        const auto i = static_cast<size_t>(k);
        available[i] = LoadServerProfile(k, profiles[i], false, sources[i]);
    }
    const int chosen = available[static_cast<size_t>(Kind)] ? Kind : 3;
    const TSrvOptions& profile = profiles[static_cast<size_t>(chosen)];
    std::cout << "Kind " << Kind << " (" << KindName(Kind) << ") uses profile " << chosen << " (" << KindName(chosen)
              << ")";
    if (!available[static_cast<size_t>(chosen)]) {
        std::cout << ", which has no connection text in either hive: vykonar logs \"Nebylo získáno připojení k "
                     "datům\" for such tasks\n";
        return 1;
    }
    std::cout << (sources[static_cast<size_t>(chosen)] == TProfileSource::psMachine ? ", from the machine-wide hive"
                                                                                    : ", from the user's hive")
              << "\n  connection: " << MaskSecrets(profile.ConnectionText) << "\n"
              << std::flush;
    try {
        TDataConnection connection;
        connection.ConnectionString = profile.ConnectionText;
        connection.CommandTimeout = profile.AdoTimeout;
        connection.DefaultDatabase = "master";
        connection.Open();
        connection.Close();
    } catch (const Error& e) {
        std::cout << HidePasswords(e.Message(), profile.ConnectionText) << "\n";
        return 1;
    }
    std::cout << "OK\n";
    return 0;
}

std::string Describe(TRootKey Root) {
    const std::string path = RegistryStoreName(Root);
    std::string text = path + " (";
    if (!FileExists(path)) text += "missing, ";
    text +=
        RegistryStoreWritable(Root) ? "writable)" : "not writable by this process, which therefore does not see it)";
    return text;
}

void ShowProfile(int Kind, bool& Failed) {
    std::cout << "Profile " << Kind << " (" << KindName(Kind) << "), key " << ProfileKeyPath(Kind) << "\n";
    TSrvOptions p;
    TProfileSource source = TProfileSource::psNone;
    bool available = false;
    try {
        available = LoadServerProfile(Kind, p, false, source);
    } catch (const Error& e) {
        std::cout << "  error:          " << e.Message() << "\n"
                  << "                  (vykonar logs this and carries out no task)\n\n";
        Failed = true;
        return;
    }
    std::cout << "  available:      ";
    if (!available)
        std::cout << "no (no connection text in either hive)\n";
    else if (source == TProfileSource::psMachine)
        std::cout << "yes, from the machine-wide hive\n";
    else
        std::cout << "yes, from the user's hive\n";
    std::cout << "  connection:     " << MaskSecrets(p.ConnectionText) << "\n";
    if (Kind != 3) {
        std::cout << "  PORT            " << p.Port << "\n"
                  << "  CTIMEOUT        " << p.CTimeout << "\n"
                  << "  ADOTIMEOUT      " << p.AdoTimeout << "\n"
                  << "  DIRSHAREDROOT   " << p.DirSharedRoot << "\n"
                  << "  DATAPATH        " << p.DataPath << "\n"
                  << "  INDEX           " << p.Index << "\n"
                  << "  aliases:" << (p.Aliases.empty() ? "        (none)" : "") << "\n";
        for (const std::string& a : p.Aliases) {
            const size_t eq = a.find('=');
            std::cout << "    " << a.substr(0, eq + 1) << MaskSecrets(a.substr(eq + 1)) << "\n";
        }
    } else {
        std::cout << "  ADOTIMEOUT      " << p.AdoTimeout << "\n";
    }
    std::cout << "\n";
}

// Reads a text from standard input: one line; without echo on a terminal.
std::string ReadSecretLine(const std::string& Prompt) {
    std::string line;
    {
        THiddenInput hidden;
        if (hidden.Terminal()) std::cerr << Prompt << std::flush;
        std::getline(std::cin, line);
        if (hidden.Terminal()) std::cerr << "\n";
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return line;
}

struct Args {
    std::vector<std::string> Positional;
    int Hive = 0; // 0 default, 1 machine, 2 user
    std::string Into;
    std::string CodePage; // empty when not given
};

Args ParseArgs(int argc, char** argv, int From) {
    Args a;
    for (int i = From; i < argc; ++i) {
        const std::string s = argv[i];
        if (s == "--machine")
            a.Hive = 1;
        else if (s == "--user")
            a.Hive = 2;
        else if (s == "--into") {
            if (i + 1 >= argc) throw UsageError("--into needs machine, user or classes");
            a.Into = argv[++i];
        } else if (s.rfind("--into=", 0) == 0)
            a.Into = s.substr(7);
        else if (s == "--codepage") {
            if (i + 1 >= argc) throw UsageError("--codepage needs a code page (1250, windows-1250, 852, utf-8, ...)");
            a.CodePage = argv[++i];
        } else if (s.rfind("--codepage=", 0) == 0)
            a.CodePage = s.substr(11);
        else if (s.size() > 2 && s.rfind("--", 0) == 0)
            throw UsageError("unknown option " + s);
        else
            a.Positional.push_back(s);
    }
    return a;
}

TRootKey TargetRoot(const Args& A, int Kind) {
    if (A.Hive == 1) return TRootKey::HKEY_LOCAL_MACHINE;
    if (A.Hive == 2) return TRootKey::HKEY_CURRENT_USER;
    return Kind == 3 ? TRootKey::HKEY_CURRENT_USER : TRootKey::HKEY_LOCAL_MACHINE;
}

void Need(const Args& A, size_t Count) {
    if (A.Positional.size() != Count) throw UsageError("wrong number of arguments");
}

// The folder of a machine-wide hive is made when the administrator writes
// the first profile (the user's folder is made by the registry itself).
void PrepareFolder(TRootKey Root) {
    const std::string dir = std::filesystem::path(RegistryStoreName(Root)).parent_path().string();
    if (dir.empty()) return;
    std::error_code ec;
    std::filesystem::create_directories(dir, ec);
}

void Apply(const std::vector<TRegChange>& Changes, TRootKey Root) {
    PrepareFolder(Root);
    ApplyRegistryChanges(Changes);
    std::cout << "Written to " << RegistryStoreName(Root) << "\n";
}

TRegChange SetString(TRootKey Root, const std::string& Key, const std::string& Name, const std::string& Text) {
    TRegChange c;
    c.Kind = TRegChange::ckSetValue;
    c.Root = Root;
    c.Key = Key;
    c.Name = Name;
    c.RawType = REG_SZ;
    c.Data = RegDataFromString(Text);
    return c;
}

TRegChange DeleteValue(TRootKey Root, const std::string& Key, const std::string& Name) {
    TRegChange c;
    c.Kind = TRegChange::ckDeleteValue;
    c.Root = Root;
    c.Key = Key;
    c.Name = Name;
    return c;
}

std::string TextArgument(const std::string& Arg, const std::string& Prompt) {
    std::string text = Arg == "-" ? ReadSecretLine(Prompt) : Arg;
    if (text.empty()) throw UsageError("the text is empty (clear-connection removes a connection)");
    return text;
}

void SetConnection(int Kind, const std::string& Text, TRootKey Root) {
    const std::string key = ProfileKeyPath(Kind);
    if (Kind == 3) {
        Apply({SetString(Root, key + "\\" + ProfileNames::Editor, ProfileNames::AdoString, Text)}, Root);
        return;
    }
    // Both values in one change of the hive, so that a run never sees a
    // length that does not belong to the stored bytes.
    TRegChange conn;
    conn.Kind = TRegChange::ckSetValue;
    conn.Root = Root;
    conn.Key = key;
    conn.Name = ProfileNames::Connection;
    conn.RawType = REG_BINARY;
    conn.Data = ScrambleText(Text);
    Apply({conn, SetString(Root, key + "\\" + ProfileNames::Options, ProfileNames::ConnectionLength,
                           std::to_string(Text.size()))},
          Root);
}

const char* const kOptions[] = {ProfileNames::Port,          ProfileNames::CTimeout, ProfileNames::AdoTimeout,
                                ProfileNames::DirSharedRoot, ProfileNames::DataPath, ProfileNames::Index};

std::string OptionName(const std::string& Name) {
    for (const char* o : kOptions)
        if (SameTextAZ(Name, o)) return o;
    if (SameTextAZ(Name, ProfileNames::ConnectionLength))
        throw UsageError("CSL is set together with the connection text (set-connection)");
    throw UsageError("unknown option \"" + Name + "\" (PORT, CTIMEOUT, ADOTIMEOUT, DIRSHAREDROOT, DATAPATH, INDEX)");
}

bool IntegerOption(const std::string& Name) {
    return Name == ProfileNames::CTimeout || Name == ProfileNames::AdoTimeout || Name == ProfileNames::Index;
}

int KindOneOrTwo(const std::string& Text) {
    const int kind = ParseKind(Text);
    if (kind == 3) throw UsageError("profile 3 has no options or aliases, only its connection text");
    return kind;
}

// An export from 64-bit Windows names the keys of the products' 32-bit
// programs under SOFTWARE\WOW6432Node, the 32-bit view of the registry;
// the runner reads them as SOFTWARE\... (as a 32-bit program sees them).
// Returns the number of keys mapped.
int MapWow6432Node(std::vector<TRegChange>& Changes) {
    int mapped = 0;
    for (TRegChange& c : Changes) {
        const size_t first = c.Key.find('\\');
        if (first == std::string::npos || !SameTextAZ(c.Key.substr(0, first), "SOFTWARE")) continue;
        const size_t second = c.Key.find('\\', first + 1);
        const std::string view =
            c.Key.substr(first + 1, second == std::string::npos ? std::string::npos : second - first - 1);
        if (!SameTextAZ(view, "WOW6432Node")) continue;
        c.Key = c.Key.substr(0, first) + (second == std::string::npos ? "" : c.Key.substr(second));
        if (c.Kind == TRegChange::ckCreateKey || c.Kind == TRegChange::ckDeleteKey) ++mapped;
    }
    return mapped;
}

// The code page Windows of the products' language writes REGEDIT4 exports
// and the profiles' connection texts in.
constexpr unsigned kProductsCodePage = 1250;

// With --codepage: the descrambled CONNECTION texts of kinds 1 and 2 in the
// export are text of that code page (as a Windows with that code page stored
// them). Each is converted into the system's code page and scrambled again,
// and its CSL is set to the new byte count (added when the export has none).
// A text that is not valid in the code page, or that the system's code page
// cannot hold, raises Error before anything is written.
int ConvertConnections(std::vector<TRegChange>& Changes, unsigned CodePage, const std::string& CodePageName,
                       const std::string& File) {
    int converted = 0;
    for (size_t i = 0; i < Changes.size(); ++i) {
        const TRegChange c = Changes[i];
        if (c.Kind != TRegChange::ckSetValue || !SameTextAZ(c.Name, ProfileNames::Connection)) continue;
        if (!SameTextAZ(c.Key, ProfileKeyPath(1)) && !SameTextAZ(c.Key, ProfileKeyPath(2))) continue;
        std::string text;
        try {
            text =
                Utf16ToAnsi(CodePageToUtf16(ScrambleText(c.Data), CodePage, TTextPolicy::Strict), TTextPolicy::Strict);
        } catch (const TTextError& e) {
            throw Error(
                Format(SysText("%s, line %d: the connection text of %s: %s"), File, c.Line, c.Key, e.Message()));
        }
        Changes[i].Data = ScrambleText(text);
        TRegChange csl;
        csl.Kind = TRegChange::ckSetValue;
        csl.Root = c.Root;
        csl.Key = c.Key + "\\" + ProfileNames::Options;
        csl.Name = ProfileNames::ConnectionLength;
        csl.RawType = REG_SZ;
        csl.Data = RegDataFromString(std::to_string(text.size()));
        bool found = false;
        for (TRegChange& o : Changes)
            if (o.Kind == TRegChange::ckSetValue && o.Root == c.Root && SameTextAZ(o.Key, csl.Key) &&
                SameTextAZ(o.Name, csl.Name)) {
                o.RawType = csl.RawType;
                o.Data = csl.Data;
                found = true;
            }
        if (!found) Changes.insert(Changes.begin() + static_cast<std::ptrdiff_t>(i) + 1, csl);
        std::cout << "Converted the connection text of " << c.Key << " from " << CodePageName << " (" << c.Data.size()
                  << " bytes) to the system's code page (" << text.size() << " bytes, CSL " << text.size() << ")\n";
        ++converted;
    }
    return converted;
}

int Import(const Args& A) {
    Need(A, 1);
    const std::string file = A.Positional[0];
    unsigned codePage = kProductsCodePage;
    if (!A.CodePage.empty() && !CodePageFromName(A.CodePage, codePage))
        throw UsageError("unknown code page \"" + A.CodePage + "\" (1250, windows-1250, 852, utf-8, ...)");
    // A REGEDIT4 export is 8-bit text in the code page of the Windows that
    // wrote it (version 5 exports are UTF-16 and need none): the one given,
    // else Windows-1250 unless the file is valid UTF-8 (written by hand).
    const std::string bytes = ReadWholeFile(file);
    const unsigned eightBit =
        !A.CodePage.empty() ? codePage : (FindInvalidUtf8(bytes) == std::string::npos ? 0u : kProductsCodePage);
    std::vector<TRegChange> changes = ParseRegistryExport(bytes, file, eightBit);
    if (const int mapped = MapWow6432Node(changes))
        std::cout << "Mapped " << mapped << " keys of SOFTWARE\\WOW6432Node (the 32-bit view of 64-bit Windows)"
                  << " to SOFTWARE, where vykonar reads them\n";
    if (!A.CodePage.empty()) ConvertConnections(changes, codePage, A.CodePage, file);
    if (!A.Into.empty()) {
        TRootKey into;
        if (A.Into == "machine")
            into = TRootKey::HKEY_LOCAL_MACHINE;
        else if (A.Into == "user")
            into = TRootKey::HKEY_CURRENT_USER;
        else if (A.Into == "classes")
            into = TRootKey::HKEY_CLASSES_ROOT;
        else
            throw UsageError("--into needs machine, user or classes");
        for (TRegChange& c : changes) c.Root = into;
    }
    if (changes.empty()) {
        std::cout << "Nothing to import: " << file << " holds no keys\n";
        return 0;
    }
    std::vector<TRootKey> roots;
    int keys = 0, values = 0, deletions = 0;
    for (const TRegChange& c : changes) {
        if (c.Kind == TRegChange::ckCreateKey)
            ++keys;
        else if (c.Kind == TRegChange::ckSetValue)
            ++values;
        else
            ++deletions;
        bool seen = false;
        for (TRootKey r : roots) seen = seen || r == c.Root;
        if (!seen) roots.push_back(c.Root);
    }
    for (TRootKey r : roots) PrepareFolder(r);
    ApplyRegistryChanges(changes);
    std::cout << "Imported " << keys << " keys, " << values << " values and " << deletions << " deletions into";
    for (size_t i = 0; i < roots.size(); ++i) std::cout << (i ? ", " : " ") << RegistryStoreName(roots[i]);
    std::cout << "\n";
    return 0;
}

int Run(int argc, char** argv) {
    if (argc < 2) throw UsageError("no command");
    const std::string command = argv[1];
    if (command == "help" || command == "--help" || command == "-h") {
        std::cout << kUsage;
        return 0;
    }
    if (command == "--version") {
        std::cout << "vykonar-profile " << ProductVersion() << "\n";
        return 0;
    }
    const Args a = ParseArgs(argc, argv, 2);
    if (command == "show") {
        if (a.Positional.size() > 1) throw UsageError("wrong number of arguments");
        std::cout << "Machine-wide hive: " << Describe(TRootKey::HKEY_LOCAL_MACHINE) << "\n"
                  << "User's hive:       " << Describe(TRootKey::HKEY_CURRENT_USER) << "\n\n";
        bool failed = false;
        if (a.Positional.empty()) {
            for (int k = 1; k <= 3; ++k) ShowProfile(k, failed);
        } else {
            ShowProfile(ParseKind(a.Positional[0]), failed);
        }
        return failed ? 1 : 0;
    }
    if (command == "test") {
        Need(a, 1);
        return TestConnection(ParseKind(a.Positional[0]));
    }
    if (command == "hives") {
        Need(a, 0);
        std::cout << "HKEY_LOCAL_MACHINE  " << Describe(TRootKey::HKEY_LOCAL_MACHINE) << "\n"
                  << "HKEY_CURRENT_USER   " << Describe(TRootKey::HKEY_CURRENT_USER) << "\n"
                  << "HKEY_CLASSES_ROOT   " << Describe(TRootKey::HKEY_CLASSES_ROOT) << "\n";
        return 0;
    }
    if (command == "set-connection") {
        Need(a, 2);
        const int kind = ParseKind(a.Positional[0]);
        SetConnection(kind, TextArgument(a.Positional[1], "Connection text: "), TargetRoot(a, kind));
        return 0;
    }
    if (command == "set-ado") {
        Need(a, 1);
        SetConnection(3, TextArgument(a.Positional[0], "ADO connection string: "), TargetRoot(a, 3));
        return 0;
    }
    if (command == "clear-connection") {
        Need(a, 1);
        const int kind = ParseKind(a.Positional[0]);
        const TRootKey root = TargetRoot(a, kind);
        const std::string key = ProfileKeyPath(kind);
        if (kind == 3)
            Apply({DeleteValue(root, key + "\\" + ProfileNames::Editor, ProfileNames::AdoString)}, root);
        else
            Apply({SetString(root, key + "\\" + ProfileNames::Options, ProfileNames::ConnectionLength, "0"),
                   DeleteValue(root, key, ProfileNames::Connection)},
                  root);
        return 0;
    }
    if (command == "set-option" || command == "unset-option") {
        const bool set = command == "set-option";
        Need(a, set ? 3 : 2);
        const int kind = KindOneOrTwo(a.Positional[0]);
        const std::string name = OptionName(a.Positional[1]);
        const TRootKey root = TargetRoot(a, kind);
        const std::string key = ProfileKeyPath(kind) + "\\" + ProfileNames::Options;
        if (!set) {
            Apply({DeleteValue(root, key, name)}, root);
            return 0;
        }
        int32_t number;
        if (IntegerOption(name) && !TryStrToInt(a.Positional[2], number))
            throw UsageError(name + " needs an integer, not \"" + a.Positional[2] + "\"");
        Apply({SetString(root, key, name, a.Positional[2])}, root);
        return 0;
    }
    if (command == "set-alias" || command == "unset-alias") {
        const bool set = command == "set-alias";
        Need(a, set ? 3 : 2);
        const int kind = KindOneOrTwo(a.Positional[0]);
        const TRootKey root = TargetRoot(a, kind);
        const std::string key = ProfileKeyPath(kind) + "\\" + ProfileNames::Aliases;
        if (a.Positional[1].empty()) throw UsageError("an alias needs a name");
        if (set)
            Apply({SetString(root, key, a.Positional[1], a.Positional[2])}, root);
        else
            Apply({DeleteValue(root, key, a.Positional[1])}, root);
        return 0;
    }
    if (command == "import") return Import(a);
    throw UsageError("unknown command \"" + command + "\"");
}

} // namespace

int main(int argc, char** argv) {
    try {
        return Run(argc, argv);
    } catch (const UsageError& e) {
        std::cerr << "vykonar-profile: " << e.what() << "\n\n" << kUsage;
        return 2;
    } catch (const std::exception& e) {
        std::cerr << "vykonar-profile: " << e.what() << "\n";
        return 1;
    }
}
