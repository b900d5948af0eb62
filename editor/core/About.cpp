/*
 * Supplies the about box's texts and the link label's rules: the version line is formatted from
 * the numbers read out of the executable, and a TUrlLink works out an address's kind, whether it
 * is clickable and what a click opens. DetectHandlers fills the two flags that IsActive reads, so
 * it has to run first; FindShellOpenCommand reads the registry and has the signature of that
 * query.
 */
#include "editor/core/About.h"

#include <cstdint>

#include "editor/core/VersionInfo.h"
#include "platform/registry.h"
#include "platform/text.h"

namespace znx::editor {

std::string VersionLineOf(const std::string& ExecutableFile) {
    uint16_t major = 0, minor = 0, release = 0, build = 0;
    GetFileVersionNumbers(ExecutableFile, major, minor, release, build);
    return Format(SysText("Verze %d.%d.%d.%d"), int{major}, int{minor}, int{release}, int{build});
}

std::string MakerInetAddr() { return "www.znx.example"; }

std::string CopyrightLine() { return SysText("© 2003–2026 ZNX & spol. s r.o."); }

std::string LegalNotice() {
    return SysText("Tento program je chráněn autorským zákonem. Neoprávněné kopírování a šíření je zakázáno.");
}

TUrlLabelType TUrlLink::DetectedType(std::string_view Address) {
    if (Address.empty()) return ultHTML;
    if (Address.find("http:") != std::string_view::npos) return ultHTML;
    if (Address.find("www.") != std::string_view::npos) return ultHTML;
    if (Address.find('@') != std::string_view::npos) return ultMAIL;
    return ultHTML;
}

// ultAUTO defers to the address itself; ultHTML and ultMAIL are used as set.
TUrlLabelType TUrlLink::EffectiveType() const { return labelType == ultAUTO ? DetectedType(InetAddr) : labelType; }

bool TUrlLink::IsActive() const {
    if (InetAddr.empty()) return false;
    const TUrlLabelType type = EffectiveType();
    return (HtmlHandlerFound && type == ultHTML) || (MailHandlerFound && type == ultMAIL);
}

std::string TUrlLink::Target() const {
    const std::string scheme = EffectiveType() == ultMAIL ? "mailto:" : "http://";
    if (SameTextAZ(std::string_view(InetAddr).substr(0, 7), scheme)) return InetAddr;
    return scheme + InetAddr;
}

void TUrlLink::DetectHandlers(const THandlerQuery& Query) {
    HtmlHandlerFound = !Query(".html").empty() || !Query(".htm").empty();
    MailHandlerFound = !Query("mailto").empty();
}

std::string FindShellOpenCommand(const std::string& Ext) {
    std::string result;
    try {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(TRootKey::HKEY_CLASSES_ROOT);
        // When the extension's key does not open, nothing further is tried and the result is
        // empty.
        if (!reg.OpenKey(Ext, false)) return result;
        result = reg.ReadString("");
        reg.CloseKey();
        if (!result.empty()) {
            if (reg.OpenKey(result + "\\shell\\open\\command", false)) {
                result = reg.ReadString("");
                reg.CloseKey();
            } else {
                // When the named file type has no open command, the result is cleared so the
                // extension's own command is tried next.
                result.clear();
            }
        }
        if (result.empty() && reg.OpenKey(Ext + "\\shell\\open\\command", false)) {
            result = reg.ReadString("");
            reg.CloseKey();
        }
    } catch (const std::exception&) {
        // A key that cannot be read counts as no handler.
        result.clear();
    }
    return result;
}

} // namespace znx::editor
