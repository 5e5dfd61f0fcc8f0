#include <windows.h>

#include "bridge/core/module_lifetime.hpp"

namespace bridge::core {

void keep_module_loaded() noexcept {
    HMODULE self = nullptr;
    GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                       reinterpret_cast<LPCWSTR>(&keep_module_loaded), &self);
}

bool process_is_exiting() noexcept {
    // ntdll's own answer; it is always loaded, and the import library of MinGW lacks it.
    using ShutdownInProgress = BOOLEAN(NTAPI*)();
    static const auto query = reinterpret_cast<ShutdownInProgress>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlDllShutdownInProgress")));
    return query != nullptr && query() != FALSE;
}

}  // namespace bridge::core
