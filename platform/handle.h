#pragma once
// One way to own a handle of the system or of a library: unique_handle<Traits>,
// move-only, closing what it holds exactly once (when it is reset, assigned,
// or destroyed), with close() for the callers that must see the system's
// answer (a file written and then renamed).
//
// A traits type says what the handle is:
//     using handle_type = ...;                      // cheap to copy
//     static handle_type invalid() noexcept;         // the value that owns nothing
//     static bool valid(handle_type) noexcept;       // whether a value owns something
//     static bool close(handle_type) noexcept;       // closes a valid one; false on failure
// close leaves the system's error (errno, GetLastError) for the caller.
//
// The traits of the system's handles are below; the closes are in
// handle_posix.cpp / handle_win32.cpp, so this header pulls in no system
// header beyond <dirent.h>. A library's handles have their traits beside the
// one file that includes the library (ODBC in dataaccess_odbc.cpp, libarchive
// in archiver/ArchiveVerify.cpp, a component module's object in
// automation_posix.cpp): this header stays free of their headers (the ODBC
// types would reach every file that owns a descriptor).

#include <cstdint>
#include <utility>

#if defined(_WIN32)
struct HKEY__;
struct HINSTANCE__;
#else
#include <dirent.h>
#endif

namespace znx {

template <class Traits>
class unique_handle {
public:
    using traits_type = Traits;
    using handle_type = typename Traits::handle_type;

    unique_handle() noexcept : FHandle(Traits::invalid()) {}
    explicit unique_handle(handle_type Handle) noexcept : FHandle(Handle) {}
    unique_handle(unique_handle&& Other) noexcept : FHandle(Other.release()) {}
    unique_handle& operator=(unique_handle&& Other) noexcept {
        if (this != &Other) reset(Other.release());
        return *this;
    }
    unique_handle(const unique_handle&) = delete;
    unique_handle& operator=(const unique_handle&) = delete;
    ~unique_handle() { reset(); }

    handle_type get() const noexcept { return FHandle; }
    explicit operator bool() const noexcept { return Traits::valid(FHandle); }

    // Gives the handle up: the caller owns it from here.
    [[nodiscard]] handle_type release() noexcept {
        const handle_type h = FHandle;
        FHandle = Traits::invalid();
        return h;
    }

    // Closes what is held (its failure unseen) and takes the new handle.
    void reset(handle_type Handle = Traits::invalid()) noexcept {
        const handle_type old = FHandle;
        FHandle = Handle;
        if (Traits::valid(old)) (void)Traits::close(old);
    }

    // Closes now and says whether the close succeeded (true when nothing was
    // held). The handle is given up either way; the system's error is left
    // for the caller.
    [[nodiscard]] bool close() noexcept {
        if (!Traits::valid(FHandle)) return true;
        return Traits::close(release());
    }

    // Storage for a call that returns a new handle through a pointer
    // (RegOpenKeyEx, SQLAllocHandle, CoCreateInstance): what was held is
    // closed first.
    handle_type* put() noexcept {
        reset();
        return &FHandle;
    }

    void swap(unique_handle& Other) noexcept { std::swap(FHandle, Other.FHandle); }

private:
    handle_type FHandle;
};

#if defined(_WIN32)

// A kernel object: a file, a process. Both the failure values of the system's
// calls (INVALID_HANDLE_VALUE of CreateFile, null of OpenProcess) own nothing.
struct win_handle_traits {
    using handle_type = void*;
    static handle_type invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
    static bool valid(handle_type h) noexcept { return h != nullptr && h != invalid(); }
    static bool close(handle_type h) noexcept; // CloseHandle
};
using unique_win_handle = unique_handle<win_handle_traits>;

// A search of FindFirstFile.
struct find_handle_traits {
    using handle_type = void*;
    static handle_type invalid() noexcept { return reinterpret_cast<void*>(static_cast<intptr_t>(-1)); }
    static bool valid(handle_type h) noexcept { return h != invalid(); }
    static bool close(handle_type h) noexcept; // FindClose
};
using unique_find_handle = unique_handle<find_handle_traits>;

// An open registry key (HKEY). The predefined roots are never owned.
struct reg_key_traits {
    using handle_type = HKEY__*;
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type h) noexcept { return h != nullptr; }
    static bool close(handle_type h) noexcept; // RegCloseKey
};
using unique_reg_key = unique_handle<reg_key_traits>;

// A loaded library (HMODULE).
struct module_traits {
    using handle_type = HINSTANCE__*;
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type h) noexcept { return h != nullptr; }
    static bool close(handle_type h) noexcept; // FreeLibrary
};
using unique_module = unique_handle<module_traits>;

// A reference to a COM interface (IUnknown, IDispatch, ...).
template <class Interface>
struct com_traits {
    using handle_type = Interface*;
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type p) noexcept { return p != nullptr; }
    static bool close(handle_type p) noexcept {
        p->Release();
        return true;
    }
};
template <class Interface>
using com_ptr = unique_handle<com_traits<Interface>>;

// The handle of an open file as the file services keep it.
using native_file_traits = win_handle_traits;

#else

// A file descriptor.
struct fd_traits {
    using handle_type = int;
    static constexpr handle_type invalid() noexcept { return -1; }
    static constexpr bool valid(handle_type fd) noexcept { return fd >= 0; }
    static bool close(handle_type fd) noexcept; // close
};
using unique_fd = unique_handle<fd_traits>;

// A directory stream (it owns its descriptor).
struct dir_traits {
    using handle_type = DIR*;
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type d) noexcept { return d != nullptr; }
    static bool close(handle_type d) noexcept; // closedir
};
using unique_dir = unique_handle<dir_traits>;

// A module of the dynamic loader (dlopen).
struct module_traits {
    using handle_type = void*;
    static handle_type invalid() noexcept { return nullptr; }
    static bool valid(handle_type h) noexcept { return h != nullptr; }
    static bool close(handle_type h) noexcept; // dlclose
};
using unique_module = unique_handle<module_traits>;

// The handle of an open file as the file services keep it.
using native_file_traits = fd_traits;

#endif

using unique_native_file = unique_handle<native_file_traits>;

} // namespace znx
