// How long the plug-in library stays loaded, for objects that own a thread.
//
// Windows unloads a library (FreeLibrary) under its loader lock, and a thread cannot finish
// while another holds that lock: a static destructor that joins its thread at unload would wait
// forever. Such an owner keeps the library loaded instead, so its destructor runs only when the
// process ends, and by then Windows has already ended every other thread. Linux has neither
// restriction.
#pragma once

namespace bridge::core {

// From now on the library is unloaded only with the process (Windows); nothing on Linux.
void keep_module_loaded() noexcept;
// True while the process is ending and its other threads are gone (Windows); false on Linux.
bool process_is_exiting() noexcept;

}  // namespace bridge::core
