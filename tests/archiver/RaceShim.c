/* Preloaded into the real vykonar by tests (LD_PRELOAD) to make races of the
 * real world happen at an exact moment, without sleeps:
 *
 *   ZNX_SHIM_SWAP_FIFO=<name>  the first time a file of that name is opened
 *                              with O_NOFOLLOW (after the folder was listed),
 *                              it is replaced by a FIFO just before the open.
 *   ZNX_SHIM_CORRUPT=<part>    the first time a file whose name contains
 *                              <part> is opened read-only, one byte in the
 *                              middle of it is flipped first (an archive
 *                              damaged between writing and reading back).
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <fcntl.h>
#include <stdarg.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

static int swapped, corrupted;

typedef int (*open_fn)(const char*, int, ...);
typedef int (*openat_fn)(int, const char*, int, ...);

/* The next definition of a function (the C library's). ISO C has no cast
 * from dlsym's object pointer to a function pointer; POSIX guarantees the
 * representation, so the bytes are copied. */
static open_fn next_open(const char* name) {
    void* sym = dlsym(RTLD_NEXT, name);
    open_fn fn;
    memcpy(&fn, &sym, sizeof fn);
    return fn;
}

static openat_fn next_openat(const char* name) {
    void* sym = dlsym(RTLD_NEXT, name);
    openat_fn fn;
    memcpy(&fn, &sym, sizeof fn);
    return fn;
}

static const char* base_name(const char* path) {
    const char* slash = strrchr(path, '/');
    return slash ? slash + 1 : path;
}

static void before_open(int dirfd, const char* path, int flags) {
    const char* swap = getenv("ZNX_SHIM_SWAP_FIFO");
    if (swap && *swap && !swapped && (flags & O_NOFOLLOW) && !(flags & O_DIRECTORY) &&
        strcmp(base_name(path), swap) == 0) {
        swapped = 1;
        unlinkat(dirfd, path, 0);
        mkfifoat(dirfd, path, 0600);
    }
    const char* part = getenv("ZNX_SHIM_CORRUPT");
    if (part && *part && !corrupted && (flags & O_ACCMODE) == O_RDONLY && strstr(base_name(path), part)) {
        int fd = next_openat("openat")(dirfd, path, O_RDWR | O_CLOEXEC);
        struct stat st;
        if (fd >= 0 && fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0) {
            unsigned char c;
            off_t at = st.st_size / 2;
            if (pread(fd, &c, 1, at) == 1) {
                c ^= 0x5a;
                if (pwrite(fd, &c, 1, at) == 1) corrupted = 1;
            }
        }
        if (fd >= 0) close(fd);
    }
}

static mode_t mode_arg(int flags, va_list ap) {
    return (flags & (O_CREAT | __O_TMPFILE)) ? (mode_t)va_arg(ap, int) : 0;
}

#define FORWARD_OPEN(fn)                          \
    int fn(const char* path, int flags, ...) {    \
        va_list ap;                               \
        va_start(ap, flags);                      \
        mode_t mode = mode_arg(flags, ap);        \
        va_end(ap);                               \
        before_open(AT_FDCWD, path, flags);       \
        return next_open(#fn)(path, flags, mode); \
    }
#define FORWARD_OPENAT(fn)                                 \
    int fn(int dirfd, const char* path, int flags, ...) {  \
        va_list ap;                                        \
        va_start(ap, flags);                               \
        mode_t mode = mode_arg(flags, ap);                 \
        va_end(ap);                                        \
        before_open(dirfd, path, flags);                   \
        return next_openat(#fn)(dirfd, path, flags, mode); \
    }

FORWARD_OPEN(open)
FORWARD_OPEN(open64)
FORWARD_OPENAT(openat)
FORWARD_OPENAT(openat64)
