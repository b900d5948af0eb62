// The closes of the system's handles on Windows (see handle.h).
#include "handle.h"

#include <windows.h>

namespace znx {

bool win_handle_traits::close(handle_type h) noexcept { return CloseHandle(h) != 0; }

bool find_handle_traits::close(handle_type h) noexcept { return FindClose(h) != 0; }

bool reg_key_traits::close(handle_type h) noexcept { return RegCloseKey(h) == ERROR_SUCCESS; }

bool module_traits::close(handle_type h) noexcept { return FreeLibrary(h) != 0; }

} // namespace znx
