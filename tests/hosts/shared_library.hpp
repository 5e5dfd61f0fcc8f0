// Loading a plug-in binary at run time, as hosts do: dlopen on Linux, LoadLibraryW on Windows.
// Also where each platform keeps the binary inside a VST3 bundle and how it enters the module.
#pragma once

#include <string>

namespace quorle::test {

// Null, with the reason in `error`, when the library cannot be loaded. `path` is UTF-8.
void* load_library(const std::string& path, std::string* error);
// Null when the library has no such export.
void* library_symbol(void* library, const char* name);
void unload_library(void* library);

// The binary inside a VST3 bundle folder whose name (without ".vst3") is `stem`:
// Contents/x86_64-linux/<stem>.so on Linux, Contents/x86_64-win/<stem>.vst3 on Windows.
std::string vst3_bundle_binary(const std::string& bundle, const std::string& stem);

// The module's exit export as the platform's hosts call it (ModuleExit on Linux, ExitDll on
// Windows); null when it is missing.
using Vst3ModuleExit = bool (*)();
Vst3ModuleExit vst3_module_exit(void* library);
// Calls the module's entry export (ModuleEntry(handle) on Linux, InitDll() on Windows); false,
// with the reason in `error`, when it is missing or answers false.
bool vst3_enter_module(void* library, std::string* error);

}  // namespace quorle::test
