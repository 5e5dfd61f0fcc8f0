/*
 * Maps the loader functions onto dlopen, dlsym and dlclose. A caller loads the library, enters the
 * module with the same handle, and looks up the exit export before unloading.
 */
#include <dlfcn.h>

#include "hosts/shared_library.hpp"

namespace quorle::test {

void* load_library(const std::string& path, std::string* error) {
    // RTLD_NOW resolves every function at load, so a missing one fails here and not at its first
    // call; RTLD_LOCAL keeps the plug-in's symbols from satisfying libraries loaded later.
    void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr && error) {
        const char* e = dlerror();
        *error = std::string("dlopen failed: ") + (e ? e : "?");
    }
    return library;
}

void* library_symbol(void* library, const char* name) { return dlsym(library, name); }

void unload_library(void* library) {
    if (library) dlclose(library);
}

std::string vst3_bundle_binary(const std::string& bundle, const std::string& stem) {
    return bundle + "/Contents/x86_64-linux/" + stem + ".so";
}

Vst3ModuleExit vst3_module_exit(void* library) {
    return reinterpret_cast<Vst3ModuleExit>(dlsym(library, "ModuleExit"));
}

bool vst3_enter_module(void* library, std::string* error) {
    auto entry = reinterpret_cast<bool (*)(void*)>(dlsym(library, "ModuleEntry"));
    if (entry == nullptr) {
        if (error) *error = "missing ModuleEntry";
        return false;
    }
    // The Linux entry takes the dlopen handle itself.
    if (!entry(library)) {
        if (error) *error = "ModuleEntry returned false";
        return false;
    }
    return true;
}

}  // namespace quorle::test
