// The registry on Windows: the system's registry through the wide-character
// calls, names and strings converted from and to the ANSI code page. Keys
// are opened in the 32-bit view (KEY_WOW64_32KEY), so a 64-bit build reads
// and writes the same product keys as the 32-bit programs.
#include "platform/registry.h"

#include <windows.h>
#undef DeleteFile

// The system's root handles, taken before their macros give way to the
// names of TRootKey.
namespace {
// RootHandle is the only code that reads these three copies; after the #undef lines below, these
// spellings name TRootKey enumerators instead of system handles.
const HKEY kClassesRoot = HKEY_CLASSES_ROOT;
const HKEY kCurrentUser = HKEY_CURRENT_USER;
const HKEY kLocalMachine = HKEY_LOCAL_MACHINE;
} // namespace
#undef HKEY_CLASSES_ROOT
#undef HKEY_CURRENT_USER
#undef HKEY_LOCAL_MACHINE

#include <cstring>

#include "platform/error.h"
#include "platform/handle.h"
#include "platform/regfile.h"
#include "platform/text.h"

namespace znx {
namespace {

// kView goes into every open and create of a key below, and into RegDeleteKeyExW in DeleteTree, so
// deletion reaches the same 32-bit view that opening and creating used.
constexpr REGSAM kView = KEY_WOW64_32KEY;

// Names and paths go to the system strictly: a name that is not valid in the
// ANSI code page must not reach another key or value.
std::wstring Wide(const std::string& text) { return AnsiToWide(text, TTextPolicy::Strict); }

// chars counts wide characters, and the text need not end in NUL. Characters the ANSI code page
// lacks are replaced rather than raising, so listing names never fails over a single name.
std::string Narrow(const wchar_t* text, size_t chars) {
    return WideToAnsi(std::wstring_view(text, chars), TTextPolicy::Replace);
}

// Every root other than classes and local machine maps to the current user, the constructor's
// default root.
HKEY RootHandle(TRootKey Root) {
    switch (Root) {
    case TRootKey::HKEY_CLASSES_ROOT:
        return kClassesRoot;
    case TRootKey::HKEY_LOCAL_MACHINE:
        return kLocalMachine;
    case TRootKey::HKEY_CURRENT_USER:
        break;
    }
    return kCurrentUser;
}

// The path is split and joined through regfile so that it reaches the system in the same form
// CurrentPath reports. An empty result addresses the root itself, which OpenKey opens instead of
// creating and DeleteKey refuses.
std::wstring KeyPath(const std::string& Key) { return Wide(regfile::JoinKeyPath(regfile::SplitKeyPath(Key))); }

using regfile::DataTypeOf;
using regfile::GetDataFailed;
using regfile::InvalidDataType;
using regfile::SetDataFailed;

// A value's type and bytes; false when it is missing.
bool QueryValue(HKEY Key, const std::string& Name, DWORD& Type, std::string& Data) {
    // Wide is strict, so a name not valid in the ANSI code page raises here instead of returning
    // false.
    const std::wstring name = Wide(Name);
    // First the size is asked with no buffer, then the data is read into a buffer of that size. If
    // the value grows in between (say 10 bytes reported, then rewritten to 20), the read returns
    // ERROR_MORE_DATA and the loop asks again. After 8 such rounds it gives up and reports the
    // value as missing.
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD size = 0;
        if (RegQueryValueExW(Key, name.c_str(), nullptr, &Type, nullptr, &size) != ERROR_SUCCESS) return false;
        Data.assign(size, '\0');
        const LONG rc =
            RegQueryValueExW(Key, name.c_str(), nullptr, &Type, reinterpret_cast<BYTE*>(Data.data()), &size);
        if (rc == ERROR_SUCCESS) {
            // The second call reports how many bytes it actually wrote, which is fewer when the
            // value shrank in between, so Data is trimmed to that count.
            Data.resize(size);
            return true;
        }
        if (rc != ERROR_MORE_DATA) return false; // changed in between: ask again
    }
    return false;
}

// Data is passed through unchanged, so callers must supply the raw form: UTF-16LE with its NUL for
// string types, as RegDataFromString builds it.
bool SetValue(HKEY Key, const std::string& Name, DWORD Type, const std::string& Data) {
    return RegSetValueExW(Key, Wide(Name).c_str(), 0, Type, reinterpret_cast<const BYTE*>(Data.data()),
                          static_cast<DWORD>(Data.size())) == ERROR_SUCCESS;
}

// Deletes the key with everything below it; true when it is gone.
bool DeleteTree(HKEY Root, const std::wstring& Path) {
    // A key that cannot be found counts as already deleted. RegDeleteTreeW with a null sub-key
    // empties the key of its sub-keys and values but leaves the key itself. The handle is closed
    // before RegDeleteKeyExW removes the now-empty key. A late ERROR_FILE_NOT_FOUND is accepted
    // because the key may vanish in between.
    unique_reg_key k;
    LONG rc = RegOpenKeyExW(Root, Path.c_str(), 0, KEY_ALL_ACCESS | kView, k.put());
    if (rc == ERROR_FILE_NOT_FOUND) return true;
    if (rc != ERROR_SUCCESS) return false;
    rc = RegDeleteTreeW(k.get(), nullptr);
    k.reset();
    if (rc != ERROR_SUCCESS) return false;
    rc = RegDeleteKeyExW(Root, Path.c_str(), kView, 0);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND;
}

} // namespace

// The key counts as open exactly while Key holds a handle; Path is the normalized text kept only
// for CurrentPath.
struct TRegistry::Impl {
    TRootKey Root = TRootKey::HKEY_CURRENT_USER;
    uint32_t Access = KEY_ALL_ACCESS;
    unique_reg_key Key;
    std::string Path;

    void Close() {
        Key.reset();
        Path.clear();
    }
};

TRegistry::TRegistry(uint32_t Access) : FImpl(std::make_unique<Impl>()) { FImpl->Access = Access; }
TRegistry::~TRegistry() = default;

TRootKey TRegistry::RootKey() const { return FImpl->Root; }
void TRegistry::SetRootKey(TRootKey Root) {
    CloseKey();
    FImpl->Root = Root;
}
uint32_t TRegistry::Access() const { return FImpl->Access; }
void TRegistry::SetAccess(uint32_t Access) { FImpl->Access = Access; }

// With CanCreate, RegCreateKeyExW creates every missing key along the path and opens the last one.
// The previous key is closed only after the new one has opened, so a failed OpenKey leaves the
// earlier key open.
bool TRegistry::OpenKey(const std::string& Key, bool CanCreate) {
    const std::wstring path = KeyPath(Key);
    // The object's access mask goes to the system as it is, so an object built with KEY_READ gets
    // a read-only handle and its writes fail in WriteRawValue.
    const REGSAM sam = static_cast<REGSAM>(FImpl->Access) | kView;
    unique_reg_key k;
    LONG rc;
    if (CanCreate && !path.empty()) {
        rc = RegCreateKeyExW(RootHandle(FImpl->Root), path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr,
                             k.put(), nullptr);
    } else {
        rc = RegOpenKeyExW(RootHandle(FImpl->Root), path.c_str(), 0, sam, k.put());
    }
    if (rc != ERROR_SUCCESS) return false;
    FImpl->Close();
    FImpl->Key = std::move(k);
    FImpl->Path = regfile::JoinKeyPath(regfile::SplitKeyPath(Key));
    return true;
}

// Checks with read access whatever the object's Access is, and does not touch the open key; the
// probe handle closes on return.
bool TRegistry::KeyExists(const std::string& Key) {
    unique_reg_key k;
    const LONG rc = RegOpenKeyExW(RootHandle(FImpl->Root), KeyPath(Key).c_str(), 0, KEY_READ | kView, k.put());
    return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED; // there, but not for us to read
}

void TRegistry::CloseKey() { FImpl->Close(); }

std::string TRegistry::CurrentPath() const { return FImpl->Key ? FImpl->Path : ""; }
bool TRegistry::KeyOpen() const { return static_cast<bool>(FImpl->Key); }

// Only existence is asked, with no buffers; without an open key the answer is false.
bool TRegistry::ValueExists(const std::string& Name) {
    return FImpl->Key &&
           RegQueryValueExW(FImpl->Key.get(), Wide(Name).c_str(), nullptr, nullptr, nullptr, nullptr) == ERROR_SUCCESS;
}

TRegDataType TRegistry::GetDataType(const std::string& Name) {
    DWORD type = 0;
    if (!FImpl->Key ||
        RegQueryValueExW(FImpl->Key.get(), Wide(Name).c_str(), nullptr, &type, nullptr, nullptr) != ERROR_SUCCESS)
        return TRegDataType::rdUnknown;
    return DataTypeOf(type);
}

// The size comes from a single query without a buffer, so it can differ from what a later read
// returns if the value changes in between.
bool TRegistry::GetDataInfo(const std::string& Name, uint32_t& RawType, uint32_t& DataSize) {
    DWORD type = 0, size = 0;
    if (!FImpl->Key ||
        RegQueryValueExW(FImpl->Key.get(), Wide(Name).c_str(), nullptr, &type, nullptr, &size) != ERROR_SUCCESS)
        return false;
    RawType = type;
    DataSize = size;
    return true;
}

bool TRegistry::ReadRawValue(const std::string& Name, uint32_t& RawType, std::string& Data) {
    DWORD type = 0;
    if (!FImpl->Key || !QueryValue(FImpl->Key.get(), Name, type, Data)) return false;
    RawType = type;
    return true;
}

// A missing value, or no open key, gives "" rather than an error, while a value of another type
// raises.
std::string TRegistry::ReadString(const std::string& Name) {
    DWORD type = 0;
    std::string data;
    if (!FImpl->Key || !QueryValue(FImpl->Key.get(), Name, type, data)) return "";
    if (type != REG_SZ && type != REG_EXPAND_SZ) throw Error(InvalidDataType(Name));
    return RegStringFromData(data);
}

// Example: an 8-byte REG_QWORD counts as binary, so with BufSize 8 it copies 8 bytes and returns
// 8, and with BufSize 4 it raises. Buffer is not touched when the value is empty.
size_t TRegistry::ReadBinaryData(const std::string& Name, void* Buffer, size_t BufSize) {
    DWORD type = 0;
    std::string data;
    if (!FImpl->Key || !QueryValue(FImpl->Key.get(), Name, type, data)) return 0;
    const TRegDataType kind = DataTypeOf(type);
    if ((kind != TRegDataType::rdBinary && kind != TRegDataType::rdUnknown) || data.size() > BufSize)
        throw Error(InvalidDataType(Name));
    if (!data.empty()) std::memcpy(Buffer, data.data(), data.size());
    return data.size();
}

// Unlike ReadString, a missing value raises. The four stored bytes are copied as they are, so 01
// 00 00 00 reads as 1 and FF FF FF FF as -1.
int32_t TRegistry::ReadInteger(const std::string& Name) {
    DWORD type = 0;
    std::string data;
    if (!FImpl->Key || !QueryValue(FImpl->Key.get(), Name, type, data)) throw Error(GetDataFailed(Name));
    if (type != REG_DWORD) throw Error(InvalidDataType(Name));
    if (data.size() != 4) throw Error(GetDataFailed(Name));
    uint32_t bits = 0;
    std::memcpy(&bits, data.data(), 4);
    return static_cast<int32_t>(bits);
}

void TRegistry::WriteString(const std::string& Name, const std::string& Value) {
    WriteRawValue(Name, REG_SZ, RegDataFromString(Value));
}

void TRegistry::WriteExpandString(const std::string& Name, const std::string& Value) {
    WriteRawValue(Name, REG_EXPAND_SZ, RegDataFromString(Value));
}

void TRegistry::WriteBinaryData(const std::string& Name, const void* Buffer, size_t BufSize) {
    WriteRawValue(Name, REG_BINARY, std::string(static_cast<const char*>(Buffer), BufSize));
}

// The number is stored in the machine's byte order; for example, -1 becomes FF FF FF FF.
void TRegistry::WriteInteger(const std::string& Name, int32_t Value) {
    std::string data(4, '\0');
    const auto bits = static_cast<uint32_t>(Value);
    std::memcpy(data.data(), &bits, 4);
    WriteRawValue(Name, REG_DWORD, data);
}

// All writes end here, and a failure raises SetDataFailed with no system error code.
void TRegistry::WriteRawValue(const std::string& Name, uint32_t RawType, const std::string& Data) {
    // The system refuses a key that was not opened with write access.
    if (!FImpl->Key || !SetValue(FImpl->Key.get(), Name, RawType, Data)) throw Error(SetDataFailed(Name));
}

// Returns false, and never raises, without an open key, for a missing value, or when the handle
// lacks write access.
bool TRegistry::DeleteValue(const std::string& Name) {
    return FImpl->Key && RegDeleteValueW(FImpl->Key.get(), Wide(Name).c_str()) == ERROR_SUCCESS;
}

// The path is relative to the root, not the open key. An empty path is refused, so a root is never
// deleted, and a missing key gives false through KeyExists.
bool TRegistry::DeleteKey(const std::string& Key) {
    const std::wstring path = KeyPath(Key);
    if (path.empty() || !KeyExists(Key)) return false;
    return DeleteTree(RootHandle(FImpl->Root), path);
}

// The count and the longest name length are read once. Enumeration stops at the first failing
// index, for example when values are removed meanwhile, and returns the names gathered so far.
void TRegistry::GetValueNames(std::vector<std::string>& Names) {
    Names.clear();
    if (!FImpl->Key) return;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyW(FImpl->Key.get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &count, &longest,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    // longest counts characters without the NUL, so one more is needed. len goes in as the buffer
    // size and comes back as the name length without the NUL.
    std::wstring buf(longest + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
        DWORD len = static_cast<DWORD>(buf.size());
        if (RegEnumValueW(FImpl->Key.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        Names.push_back(Narrow(buf.data(), len));
    }
}

// Uses the same scheme as GetValueNames, applied to sub-key names.
void TRegistry::GetKeyNames(std::vector<std::string>& Names) {
    Names.clear();
    if (!FImpl->Key) return;
    DWORD count = 0, longest = 0;
    if (RegQueryInfoKeyW(FImpl->Key.get(), nullptr, nullptr, nullptr, &count, &longest, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr) != ERROR_SUCCESS)
        return;
    std::wstring buf(longest + 1, L'\0');
    for (DWORD i = 0; i < count; ++i) {
        DWORD len = static_cast<DWORD>(buf.size());
        if (RegEnumKeyExW(FImpl->Key.get(), i, buf.data(), &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
            break;
        Names.push_back(Narrow(buf.data(), len));
    }
}

std::string RegistryStoreName(TRootKey Root) { return RootKeyName(Root); }

// Probes by opening the root itself ("") with KEY_WRITE in the 32-bit view; the handle closes on
// return.
bool RegistryStoreWritable(TRootKey Root) {
    unique_reg_key k;
    const LONG rc = RegOpenKeyExW(RootHandle(Root), L"", 0, KEY_WRITE | kView, k.put());
    return rc == ERROR_SUCCESS;
}

void ApplyRegistryChanges(const std::vector<TRegChange>& Changes) {
    // The system's registry has no batch of changes: they are applied in
    // order, and the first that fails stops the rest with its error.
    for (const TRegChange& c : Changes) {
        const HKEY root = RootHandle(c.Root);
        const std::wstring path = KeyPath(c.Key);
        unique_reg_key k;
        switch (c.Kind) {
        case TRegChange::ckCreateKey:
        case TRegChange::ckSetValue: {
            // RegCreateKeyExW also opens a key that already exists, so setting a value in an
            // existing key works and creating an existing key is no error.
            if (RegCreateKeyExW(root, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS | kView,
                                nullptr, k.put(), nullptr) != ERROR_SUCCESS)
                throw Error(Format("Failed to create key %s", c.Key));
            const bool ok = c.Kind == TRegChange::ckCreateKey || SetValue(k.get(), c.Name, c.RawType, c.Data);
            // The handle is closed before any error is raised.
            k.reset();
            if (!ok) throw Error(SetDataFailed(c.Name));
            break;
        }
        case TRegChange::ckDeleteKey:
            // An empty path fails, so a batch cannot delete a root; a key that is already missing
            // passes through DeleteTree.
            if (path.empty() || !DeleteTree(root, path)) throw Error(Format("Failed to delete key %s", c.Key));
            break;
        case TRegChange::ckDeleteValue:
            // When the key cannot be opened for any reason, the deletion is skipped silently; a
            // missing value is also no error.
            if (RegOpenKeyExW(root, path.c_str(), 0, KEY_SET_VALUE | kView, k.put()) == ERROR_SUCCESS) {
                const LONG rc = RegDeleteValueW(k.get(), Wide(c.Name).c_str());
                k.reset();
                if (rc != ERROR_SUCCESS && rc != ERROR_FILE_NOT_FOUND)
                    throw Error(Format("Failed to delete value '%s'", c.Name));
            }
            break;
        }
    }
}

} // namespace znx
