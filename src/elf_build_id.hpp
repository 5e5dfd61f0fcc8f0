// The GNU build id of an ELF image (the note the linker writes with --build-id): what names one
// build of a module, for its copy on disk and for its debug file (build/debug/.build-id/).
#pragma once

#include <span>
#include <string>

namespace quorle {

// The build id of a 64-bit little-endian ELF image held in memory, in lowercase hex, as
// `readelf -n` prints it; empty when `image` is not such an image or has no build-id note. Any
// bytes are safe to pass: nothing is read outside `image`.
std::string elf_build_id(std::span<const unsigned char> image);

}  // namespace quorle
