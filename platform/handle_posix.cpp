// The closes of the system's handles on Linux (see handle.h).
#include "handle.h"

#include <dirent.h>
#include <dlfcn.h>
#include <unistd.h>

namespace znx {

// Not retried on EINTR: on Linux the descriptor is gone even then, and a
// second close could hit a descriptor another thread has just opened.
bool fd_traits::close(handle_type fd) noexcept { return ::close(fd) == 0; }

bool dir_traits::close(handle_type d) noexcept { return ::closedir(d) == 0; }

bool module_traits::close(handle_type h) noexcept { return ::dlclose(h) == 0; }

} // namespace znx
