#pragma once
// ZNX_PACKAGE_NOTE(name, version): an ELF note of the packaging metadata form
// (owner "FDO", type 0xcafe1a7e, a JSON text) naming the program's package
// and version, so that `readelf -n` and core-dump tools show them as text.
// Both arguments are string literals. On other systems it expands to nothing.
#if defined(__ELF__)
#define ZNX_PACKAGE_NOTE(name, version)                                                                     \
    __asm__(".pushsection .note.package,\"a\",@note\n"                                                      \
            ".balign 4\n"                                                                                   \
            ".long 4\n"                                                                                     \
            ".long .Lznx_package_note_end - .Lznx_package_note_text\n"                                      \
            ".long 0xcafe1a7e\n"                                                                            \
            ".asciz \"FDO\"\n"                                                                              \
            ".Lznx_package_note_text:\n"                                                                    \
            ".asciz \"{\\\"type\\\":\\\"deb\\\",\\\"name\\\":\\\"" name "\\\",\\\"version\\\":\\\"" version \
            "\\\"}\"\n"                                                                                     \
            ".Lznx_package_note_end:\n"                                                                     \
            ".balign 4\n"                                                                                   \
            ".popsection\n")
#else
#define ZNX_PACKAGE_NOTE(name, version)
#endif
