// A copy of the editor module on disk, for when it cannot be loaded from a memory file (no /proc,
// memory files refused by the kernel's vm.memfd_noexec or a sandbox). Linux only.
//
// The copy lives in a folder of the user's own, `quorle` in $XDG_RUNTIME_DIR, else in the cache
// folder ($XDG_CACHE_HOME, else ~/.cache), and is named by the module's build id, so that every
// build of the plug-in has its own and a copy is written once. A copy is loaded only after its
// bytes are checked against the embedded module; one that differs is replaced. The folder must be
// the user's own and not a symbolic link; the copy is written to a temporary file in the same
// folder and renamed into place, so no process ever sees half a module.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorle {

// The folders a copy may go in, most preferred first, from the environment (relative paths are
// ignored, as the XDG base directory rules ask).
std::vector<std::string> editor_module_folders();

// Makes sure `folder` (created when missing, with its parent) holds a file named by `build_id`
// with exactly `module`'s bytes, and returns its path; empty when that cannot be done, with the
// reason in `why`. `replaced` tells whether a file of that name that differed was replaced.
std::string place_editor_module_file(const std::string& folder, std::span<const unsigned char> module,
                                     std::string_view build_id, std::string* why, bool* replaced);

// Writes all of `bytes` to `fd` (a copy or the memory file); false on an error (errno tells).
bool write_module_bytes(int fd, std::span<const unsigned char> bytes) noexcept;

}  // namespace quorle
