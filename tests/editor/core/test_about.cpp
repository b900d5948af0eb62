// The about box's version line and the link label's rules.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/core/About.h"
#include "platform/process.h"
#include "platform/registry.h"
#include "tests/support/TestSupport.h"

using namespace znx;
using namespace znx::editor;

TEST(AboutBox, VersionLine) {
    znx::test::TempDir dir;
    EXPECT_EQ(VersionLineOf(dir.Path() + PathDelim() + "missing.exe"), "Verze 0.0.0.0");
    const std::string plain = dir.Path() + PathDelim() + "plain.exe";
    znx::test::WriteFile(plain, "MZ not really a program");
    EXPECT_EQ(VersionLineOf(plain), "Verze 0.0.0.0");
#ifndef _WIN32
    // This test program carries the build's version note as the editor does.
    EXPECT_EQ(VersionLineOf(ExecutablePath()),
              "Verze " + std::to_string(ZNX_VERSION_MAJOR) + "." + std::to_string(ZNX_VERSION_MINOR) + "." +
                  std::to_string(ZNX_VERSION_PATCH) + "." + std::to_string(ZNX_VERSION_TWEAK));
#endif
    // rfind with a start position of 0 can match only at the very beginning, so this checks that
    // the maker's address does not begin with "http".
    EXPECT_EQ(MakerInetAddr().rfind("http", 0), std::string::npos); // written without a scheme
}

TEST(UrlLink, DetectedType) {
    struct Case {
        const char* address;
        TUrlLabelType type;
    };
    for (const Case& c : {Case{"", ultHTML}, Case{"www.znx.example", ultHTML}, Case{"info@znx.example", ultMAIL},
                          Case{"http://x@y", ultHTML}, Case{"www.x@y", ultHTML}, Case{"HTTP:x@y", ultMAIL},
                          Case{"WWW.x@y", ultMAIL}, Case{"plain", ultHTML}, Case{"mailto:a@b", ultMAIL}})
        EXPECT_EQ(TUrlLink::DetectedType(c.address), c.type) << c.address;
}

TEST(UrlLink, ActiveAndTarget) {
    struct Case {
        const char* address;
        TUrlLabelType type;
        bool html, mail, active;
        const char* target;
    };
    const Case cases[] = {
        {"www.znx.example", ultHTML, true, false, true, "http://www.znx.example"},
        {"www.znx.example", ultHTML, false, true, false, "http://www.znx.example"},
        {"HtTp://Www.x", ultHTML, true, false, true, "HtTp://Www.x"},
        {"", ultHTML, true, true, false, "http://"},
        {"info@znx.example", ultAUTO, false, true, true, "mailto:info@znx.example"},
        {"info@znx.example", ultAUTO, true, false, false, "mailto:info@znx.example"},
        {"MAILTO:info@znx.example", ultMAIL, false, true, true, "MAILTO:info@znx.example"},
        {"info@znx.example", ultHTML, true, false, true, "http://info@znx.example"},
        {"http:", ultHTML, true, false, true, "http://http:"},
    };
    for (const Case& c : cases) {
        // Each case starts from a fresh link and sets the four fields directly, so IsActive and
        // Target are judged from these fields alone, without any handler lookup.
        TUrlLink link;
        link.InetAddr = c.address;
        link.labelType = c.type;
        link.HtmlHandlerFound = c.html;
        link.MailHandlerFound = c.mail;
        EXPECT_EQ(link.IsActive(), c.active) << c.address;
        EXPECT_EQ(link.Target(), c.target) << c.address;
    }
}

TEST(UrlLink, HandlerDetectionAsksHtmOnlyWithoutHtml) {
    struct Case {
        const char* html;
        const char* htm;
        const char* mail;
        bool web, mailFound;
        std::vector<std::string> asked;
    };
    const Case cases[] = {
        {"browser %1", "", "", true, false, {".html", "mailto"}},
        {"", "browser %1", "", true, false, {".html", ".htm", "mailto"}},
        {"", "", "mailer %1", false, true, {".html", ".htm", "mailto"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> asked;
        TUrlLink link;
        // The callback records every key it is asked for and answers from the case's columns. This
        // shows that ".htm" is asked only when ".html" gave an empty answer, and that "mailto" is
        // always asked last.
        link.DetectHandlers([&](const std::string& ext) {
            asked.push_back(ext);
            return std::string(ext == ".html" ? c.html : ext == ".htm" ? c.htm : c.mail);
        });
        EXPECT_EQ(link.HtmlHandlerFound, c.web);
        EXPECT_EQ(link.MailHandlerFound, c.mailFound);
        EXPECT_EQ(asked, c.asked);
    }
}

TEST(UrlLink, FindShellOpenCommandInClassesRoot) {
    znx::test::TempDir dir;
    znx::test::ScopedEnv env;
#ifndef _WIN32
    env.Set("ZNX_CLASSES_REG", dir.Path() + "/classes.reg");
#endif
    // Names of this test's own, removed again at the end.
    const std::string ext = ".znxtest19", type = "znxtest19file", scheme = "znxtest19scheme";
    {
        TRegistry reg(KEY_ALL_ACCESS);
        reg.SetRootKey(TRootKey::HKEY_CLASSES_ROOT);
        // FindShellOpenCommand gives "" when the key is missing and when the extension's type has
        // no command. Otherwise it follows the extension's default value to its type and reads
        // that type's shell\open\command. A key with its own command, like the scheme below, is
        // read directly.
        EXPECT_EQ(FindShellOpenCommand(ext), ""); // no key
        ASSERT_TRUE(reg.OpenKey(ext, true));
        reg.WriteString("", type);
        reg.CloseKey();
        EXPECT_EQ(FindShellOpenCommand(ext), ""); // the type has no command
        ASSERT_TRUE(reg.OpenKey(type + "\\shell\\open\\command", true));
        reg.WriteString("", "browser.exe \"%1\"");
        reg.CloseKey();
        EXPECT_EQ(FindShellOpenCommand(ext), "browser.exe \"%1\"");
        ASSERT_TRUE(reg.OpenKey(scheme + "\\shell\\open\\command", true));
        reg.WriteString("", "mailer.exe");
        reg.CloseKey();
        EXPECT_EQ(FindShellOpenCommand(scheme), "mailer.exe"); // the key's own command
        reg.DeleteKey(ext);
        reg.DeleteKey(type);
        reg.DeleteKey(scheme);
    }
}
