#include "runner/RunnerInfo.h"

#include <cstdlib>
#include <cstring>

#include "platform/packagenote.h"
#include "platform/process.h"
#include "platform/text.h"

#ifndef ZNX_VERSION_TEXT
#error "the build passes ZNX_VERSION_TEXT"
#endif

// The version in the executables of vykonar and vykonar-profile (readelf -n).
ZNX_PACKAGE_NOTE("vykonar", ZNX_VERSION_TEXT);

namespace znx {

const char* ProductVersion() { return ZNX_VERSION_TEXT; }

TInfoRequest FindInfoRequest() {
    for (int i = 1; i <= ParamCount(); ++i) {
        const std::string p = ParamStr(i);
        if (p == "/?" || p == "-h" || p == "--help") return TInfoRequest::irUsage;
        if (p == "--version") return TInfoRequest::irVersion;
    }
    return TInfoRequest::irNone;
}

std::string RunnerUsage() {
    return SysText("Použití: vykonar [/INI<soubor úloh>] [/A<ID úlohy>] [/C<katalog>]\n"
                   "\n"
                   "  /INI  soubor úloh; bez něj vykonar.ini vedle programu, samotné jméno\n"
                   "        souboru se hledá ve složce systému (/etc/znx, $ZNX_WINDOWS_DIR)\n"
                   "  /A    spustí jen úlohu s tímto ID; bez něj všechny úlohy souboru\n"
                   "  /C    katalog (databáze nebo složka) místo katalogů úlohy\n"
                   "\n"
                   "Přepínač a hodnota tvoří jeden parametr (/A1234), velikost písmen\n"
                   "nerozhoduje. Každý výsledek je řádek v protokolu vykonar.log vedle\n"
                   "programu; na konzoli se nic nevypisuje.\n"
                   "\n"
                   "Návratový kód: 0 běh proběhl (i když některé úlohy selhaly), 1 protokol\n"
                   "nelze zapsat. S proměnnou prostředí ZNX_EXIT_CODE=failures vrací 2,\n"
                   "když běh zapsal do protokolu řádek CHYBA.\n"
                   "\n"
                   "  vykonar /? | -h | --help   tato nápověda\n"
                   "  vykonar --version          verze programu\n");
}

std::string RunnerVersionLine() { return std::string("vykonar ") + ProductVersion() + "\n"; }

bool FailureExitCodeRequested() {
    const char* value = std::getenv("ZNX_EXIT_CODE");
    return value != nullptr && std::strcmp(value, "failures") == 0;
}

int RunExitCode(bool Failed) { return Failed && FailureExitCodeRequested() ? 2 : 0; }

} // namespace znx
