#pragma once
// The about box's content and the link label's rules, free of any window
// toolkit: the version line, the texts, and how TURLLabel decides whether an
// address is a live link and what a click opens.

#include <functional>
#include <string>
#include <string_view>

namespace znx::editor {

// "Verze %d.%d.%d.%d" for the numbers the executable carries (0.0.0.0 when
// it carries none).
std::string VersionLineOf(const std::string& ExecutableFile);

// The maker's web address, written without a scheme; the copyright line and
// the legal notice of the box. System code page.
std::string MakerInetAddr();
std::string CopyrightLine();
std::string LegalNotice();

enum TUrlLabelType { ultAUTO = 0, ultHTML = 1, ultMAIL = 2 };

// The state of a link label and its rules.
struct TUrlLink {
    std::string InetAddr;
    TUrlLabelType labelType = ultHTML;
    bool HtmlHandlerFound = false;
    bool MailHandlerFound = false;

    // The kind of an address: "http:", else "www.", else "@" (mail); an empty
    // or any other address is a web link. Case-sensitive, anywhere.
    static TUrlLabelType DetectedType(std::string_view Address);
    TUrlLabelType EffectiveType() const;
    // An address, and a program registered for its kind.
    bool IsActive() const;
    // What a click opens: the address with "http://" or "mailto:" in front
    // unless its first seven characters already are that, in any letter case.
    std::string Target() const;

    // The handler detection. Query answers with the command registered for
    // one of ".html", ".htm" and "mailto" (empty when none): web pages have a
    // handler when ".html" has one or, only when it has none, ".htm" has.
    using THandlerQuery = std::function<std::string(const std::string& Ext)>;
    void DetectHandlers(const THandlerQuery& Query);
};

// The shell's "open" command registered for an extension or a scheme in
// HKEY_CLASSES_ROOT: the file type named by the key's default value and its
// "\shell\open\command", else the key's own "\shell\open\command"; empty
// when nothing is found or a key does not open.
std::string FindShellOpenCommand(const std::string& Ext);

} // namespace znx::editor
