/*
 * Walks the program header table of an ELF image in memory, passes the note segments that lie
 * within the image to a note parser, and stops at the first build id found. Offsets and sizes come
 * from the image itself, so they are compared with the bytes left before they are used. An empty
 * string is the one sign of failure.
 */
#include "src/elf_build_id.hpp"

#include <cstddef>
#include <cstdint>

namespace quorle {

namespace {

// ELF64 layout (System V gABI): the offsets of the fields read here.
constexpr std::size_t kElfHeaderSize = 64;
constexpr std::size_t kProgramHeaderOffsetAt = 0x20;
constexpr std::size_t kProgramHeaderSizeAt = 0x36;
constexpr std::size_t kProgramHeaderCountAt = 0x38;
constexpr std::size_t kProgramHeaderSize = 56;
constexpr std::size_t kSegmentOffsetAt = 0x08;
constexpr std::size_t kSegmentFileSizeAt = 0x20;
constexpr std::uint32_t kNoteSegment = 4;      // PT_NOTE
constexpr std::uint32_t kBuildIdNoteType = 3;  // NT_GNU_BUILD_ID
constexpr std::size_t kNoteHeaderSize = 12;

// Does no bounds check: callers first make sure that at + width lies within `bytes`. It starts
// from the highest byte, so 34 12 gives 0x12, then 0x1234.
std::uint64_t read_le(std::span<const unsigned char> bytes, std::size_t at, std::size_t width) {
    std::uint64_t value = 0;
    for (std::size_t i = width; i-- > 0;) value = (value << 8) | bytes[at + i];
    return value;
}

// Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
constexpr std::size_t padded4(std::size_t n) { return (n + 3) & ~std::size_t{3}; }

// The build id in one note segment, or empty.
std::string build_id_in_notes(std::span<const unsigned char> notes) {
    static constexpr char kHex[] = "0123456789abcdef";
    std::size_t at = 0;
    // `at` never passes notes.size(), so this unsigned subtraction cannot wrap.
    while (notes.size() - at >= kNoteHeaderSize) {
        const std::size_t name_size = read_le(notes, at, 4);
        const std::size_t desc_size = read_le(notes, at + 4, 4);
        const auto type = static_cast<std::uint32_t>(read_le(notes, at + 8, 4));
        const std::size_t name_at = at + kNoteHeaderSize;
        if (padded4(name_size) > notes.size() - name_at) return {};
        const std::size_t desc_at = name_at + padded4(name_size);
        // Tested without padding, so a build id that ends the segment is accepted even when its
        // padding is cut off; the padded size matters only for stepping to the next note.
        if (desc_size > notes.size() - desc_at) return {};
        const bool gnu = name_size == 4 && notes[name_at] == 'G' && notes[name_at + 1] == 'N' &&
                         notes[name_at + 2] == 'U' && notes[name_at + 3] == 0;
        if (gnu && type == kBuildIdNoteType && desc_size > 0) {
            std::string hex;
            for (std::size_t i = 0; i < desc_size; ++i) {
                hex += kHex[notes[desc_at + i] >> 4];
                hex += kHex[notes[desc_at + i] & 0xf];
            }
            return hex;
        }
        if (padded4(desc_size) > notes.size() - desc_at) return {};
        at = desc_at + padded4(desc_size);
    }
    return {};
}

}  // namespace

std::string elf_build_id(std::span<const unsigned char> image) {
    if (image.size() < kElfHeaderSize) return {};
    const bool elf64_le =
        image[0] == 0x7f && image[1] == 'E' && image[2] == 'L' && image[3] == 'F' && image[4] == 2 && image[5] == 1;
    if (!elf64_le) return {};
    const std::uint64_t table = read_le(image, kProgramHeaderOffsetAt, 8);
    const std::uint64_t entry_size = read_le(image, kProgramHeaderSizeAt, 2);
    const std::uint64_t count = read_le(image, kProgramHeaderCountAt, 2);
    // The minimum entry size also rules out a division by zero. With 1000 bytes, the table at 64
    // and 56-byte entries, 936 / 56 allows at most 16 headers.
    if (entry_size < kProgramHeaderSize || table > image.size() || count > (image.size() - table) / entry_size)
        return {};
    for (std::uint64_t i = 0; i < count; ++i) {
        const auto header = image.subspan(static_cast<std::size_t>(table + i * entry_size), kProgramHeaderSize);
        if (read_le(header, 0, 4) != kNoteSegment) continue;
        const std::uint64_t offset = read_le(header, kSegmentOffsetAt, 8);
        const std::uint64_t size = read_le(header, kSegmentFileSizeAt, 8);
        // Subtracts because offset + size could wrap in 64 bits. A segment outside the image is
        // skipped, and later ones are still tried.
        if (offset > image.size() || size > image.size() - offset) continue;
        std::string id =
            build_id_in_notes(image.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(size)));
        if (!id.empty()) return id;
    }
    return {};
}

}  // namespace quorle
