// Connection strings and secrets.
// 1. Masking: the input is built as ASCII text before, one of the ways a
//    password keyword is typed (right or wrong), the password (without ";")
//    and ASCII text after, set apart by ";". Only the password holds bytes above 0x7F, so any three bytes
//    in a row of it that hold such a byte can only come from it: neither the
//    masked form nor any error of the tokenizer or the translation may hold
//    them.
// 2. The round trip: whatever either form's tokenizer accepts, composed again
//    in that form, parses to the same keywords and values, byte for byte.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "platform/connstring.h"
#include "platform/error.h"

using namespace znx;

namespace {

const char* const kLeads[] = {"Password=",    "Password==", "Password ",  "PWD={",
                              "Password=\t'", "Pwd=\"",     "Password='", "Jet OLEDB:Database Password=",
                              "pwd = "};

bool Leaks(const std::string& shown, const std::string& secret) {
    for (size_t i = 0; i + 3 <= secret.size(); ++i) {
        const std::string piece = secret.substr(i, 3);
        bool high = false;
        for (char c : piece) high = high || (static_cast<unsigned char>(c) & 0x80);
        if (high && shown.find(piece) != std::string::npos) return true;
    }
    return false;
}

void Check(const std::string& shown, const std::string& secret) {
    if (Leaks(shown, secret)) std::abort();
}

void RoundTrip(const std::string& text, TConnForm form) {
    TConnectionPairs pairs;
    try {
        pairs = ParseConnectionString(text, form);
    } catch (const TConnStringError&) {
        return;
    }
    const std::string again = ComposeConnectionString(pairs, form);
    if (ParseConnectionString(again, form) != pairs) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string input(reinterpret_cast<const char*>(data), size);
    RoundTrip(input, TConnForm::Ado);
    RoundTrip(input, TConnForm::Odbc);
    (void)MaskSecrets(input);

    // [lead][before \x00][secret \x00][after]
    if (size < 2) return 0;
    const std::string lead = kLeads[data[0] % (sizeof kLeads / sizeof kLeads[0])];
    std::string rest = input.substr(1), before, secret, after;
    size_t a = rest.find('\0');
    before = rest.substr(0, a);
    if (a != std::string::npos) {
        size_t b = rest.find('\0', a + 1);
        secret = rest.substr(a + 1, b == std::string::npos ? std::string::npos : b - a - 1);
        if (b != std::string::npos) after = rest.substr(b + 1);
    }
    for (std::string* ascii : {&before, &after})
        for (char& c : *ascii) c = static_cast<char>(c & 0x7F);
    // The password is one part's text: it holds no ";" and is set apart by
    // ";" from what comes before and after.
    for (char& c : secret)
        if (c == ';') c = ',';
    const std::string text = before + ";" + lead + secret + ";" + after;

    Check(MaskSecrets(text), secret);
    for (TConnForm form : {TConnForm::Ado, TConnForm::Odbc}) {
        try {
            (void)ParseConnectionString(text, form);
        } catch (const Error& e) {
            Check(e.Message(), secret);
        }
    }
    try {
        const TFileReader none = [](const std::string&) -> std::string { throw Error("no file"); };
        (void)TranslateAdoConnection(text, "FreeTDS", none);
    } catch (const Error& e) {
        Check(e.Message(), secret);
    }
    return 0;
}
