#pragma once
// The tables of the single-byte code pages known to the text codec (text.h).
// Only the codec reads them.

#include <string>
#include <string_view>

namespace znx::codepages {

struct TSingleBytePage {
    unsigned Number;
    const char16_t* Upper; // 128 units for the bytes 0x80-0xFF; 0 = undefined
    const char* Names[2];  // names accepted besides the number
};

const TSingleBytePage* Find(unsigned codePage);
const TSingleBytePage* begin();
const TSingleBytePage* end();

// The system's own conversion for code pages without a table here (the
// multi-byte ANSI code pages of Windows). False where the system has none;
// in strict mode a failure raises TTextError.
bool SystemSupports(unsigned codePage);
bool SystemDecode(std::string_view bytes, unsigned codePage, bool strict, std::u16string& out);
bool SystemEncode(std::u16string_view text, unsigned codePage, bool strict, std::string& out);

} // namespace znx::codepages
