/*
 * Maps the loader functions onto LoadLibraryW, GetProcAddress and FreeLibrary. Paths arrive as
 * UTF-8 and are widened before loading, and every export lookup goes through symbol_as, which
 * leaves a missing export null for the caller to test.
 */
#include <windows.h>

#include <string>

#include "hosts/shared_library.hpp"

namespace quorle::test {

namespace {

std::wstring to_wide(const std::string& text) {
    // The first call only measures. The length is passed explicitly, so no terminator is counted:
    // "é.vst3" is 7 bytes and gives 6 wide characters. Empty or unconvertible text gives an empty
    // string.
    const int n = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(static_cast<std::size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), n);
    return out;
}

template <typename F>
F symbol_as(void* library, const char* name) {
    // The step through void* avoids a compiler warning about casting between unrelated function
    // types.
    return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name)));
}

}  // namespace

void* load_library(const std::string& path, std::string* error) {
    std::wstring wide = to_wide(path);
    for (auto& c : wide) {
        if (c == L'/') c = L'\\';  // LoadLibrary wants backslashes
    }
    HMODULE library = LoadLibraryW(wide.c_str());
    if (library == nullptr && error) *error = "LoadLibraryW failed with error " + std::to_string(GetLastError());
    return reinterpret_cast<void*>(library);
}

void* library_symbol(void* library, const char* name) { return symbol_as<void*>(library, name); }

void unload_library(void* library) {
    if (library) FreeLibrary(static_cast<HMODULE>(library));
}

std::string vst3_bundle_binary(const std::string& bundle, const std::string& stem) {
    return bundle + "/Contents/x86_64-win/" + stem + ".vst3";
}

Vst3ModuleExit vst3_module_exit(void* library) { return symbol_as<Vst3ModuleExit>(library, "ExitDll"); }

bool vst3_enter_module(void* library, std::string* error) {
    // InitDll takes no argument, unlike the Linux entry, which is given the library handle.
    auto entry = symbol_as<bool (*)()>(library, "InitDll");
    if (entry == nullptr) {
        if (error) *error = "missing InitDll";
        return false;
    }
    if (!entry()) {
        if (error) *error = "InitDll returned false";
        return false;
    }
    return true;
}

}  // namespace quorle::test
