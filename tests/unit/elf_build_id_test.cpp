// The build id read from an ELF image's note segment: found where the linker puts it, and any
// damaged or foreign image answers empty without reading outside its bytes.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "src/elf_build_id.hpp"

namespace {

// A minimal ELF64 little-endian image: the header, one program header of type `segment_type`
// pointing at `notes`, then `notes`.
struct ElfBuildIdImage {
    std::vector<unsigned char> bytes;

    // Writes the low byte first and overwrites bytes in place without growing the vector, so the
    // range must already exist. For example, put(0x36, 56, 2) stores 0x38 and then 0x00.
    void put(std::size_t at, std::uint64_t value, std::size_t width) {
        for (std::size_t i = 0; i < width; ++i) bytes[at + i] = static_cast<unsigned char>(value >> (8 * i));
    }
};

// Builds one note record: three 32-bit words (name size, descriptor size, type), then the name and
// the descriptor, each padded with zeros to a multiple of 4. "GNU" with a 20-byte descriptor takes
// 12 + 4 + 20 = 36 bytes.
std::vector<unsigned char> elf_build_id_note(std::uint32_t type, const std::string& name,
                                             std::vector<unsigned char> desc) {
    std::vector<unsigned char> note(12, 0);
    const auto put32 = [&](std::size_t at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) note[at + i] = static_cast<unsigned char>(v >> (8 * i));
    };
    // The stored size counts the terminating zero but not the padding: "GNU" gives 4, and "Go"
    // gives 3 although it fills 4 bytes.
    put32(0, static_cast<std::uint32_t>(name.size() + 1));
    put32(4, static_cast<std::uint32_t>(desc.size()));
    put32(8, type);
    note.insert(note.end(), name.begin(), name.end());
    note.push_back(0);
    while (note.size() % 4) note.push_back(0);
    note.insert(note.end(), desc.begin(), desc.end());
    while (note.size() % 4) note.push_back(0);
    return note;
}

// The header fills bytes 0 to 63, the program header 64 to 119, and the notes start at 120. The
// cases below patch fields by these offsets, so a change of layout must be carried over to them.
// Segment type 4 is PT_NOTE.
ElfBuildIdImage elf_build_id_image(const std::vector<unsigned char>& notes, std::uint32_t segment_type = 4) {
    constexpr std::size_t kHeader = 64;
    constexpr std::size_t kProgramHeader = 56;
    ElfBuildIdImage image;
    image.bytes.assign(kHeader + kProgramHeader, 0);
    image.bytes[0] = 0x7f;
    image.bytes[1] = 'E';
    image.bytes[2] = 'L';
    image.bytes[3] = 'F';
    image.bytes[4] = 2;  // 64-bit
    image.bytes[5] = 1;  // little-endian
    // These three fields lead a reader to the program headers: the table's offset, the size of one
    // entry and the number of entries.
    image.put(0x20, kHeader, 8);
    image.put(0x36, kProgramHeader, 2);
    image.put(0x38, 1, 2);
    image.put(kHeader, segment_type, 4);
    // The segment's file offset (120) and file size tell a reader where the notes lie. Fields that
    // are not set here stay zero.
    image.put(kHeader + 0x08, kHeader + kProgramHeader, 8);
    image.put(kHeader + 0x20, notes.size(), 8);
    image.bytes.insert(image.bytes.end(), notes.begin(), notes.end());
    return image;
}

const std::vector<unsigned char> kElfBuildIdDesc = {0x54, 0xb0, 0x1b, 0x28, 0x15, 0x67, 0x44, 0xf1, 0x36, 0xa8,
                                                    0x02, 0xb5, 0x71, 0xc6, 0x49, 0x45, 0xc7, 0x3a, 0x59, 0xb5};
// The same 20 bytes as 40 lowercase hex digits; the two constants must change together.
constexpr char kElfBuildIdHex[] = "54b01b28156744f136a802b571c64945c73a59b5";

TEST(ElfBuildId, ReadsTheGnuNoteAndRefusesDamagedImages) {
    const auto build_id_note = elf_build_id_note(3, "GNU", kElfBuildIdDesc);
    struct Case {
        const char* name;
        std::function<ElfBuildIdImage()> image;
        std::string expected;
    };
    // Each case builds its own image when called, so damage done in one cannot reach another. An
    // expected empty string stands for every refusal, and also for a build id note with no bytes
    // in it.
    const Case cases[] = {
        {"the build id note", [&] { return elf_build_id_image(build_id_note); }, kElfBuildIdHex},
        {"after a note of another kind",
         [&] {
             // This note takes 12 + 4 + 16 = 32 bytes, so the reader has to step over it by its
             // own sizes to reach the build id note behind it.
             auto notes = elf_build_id_note(1, "GNU", {0, 0, 0, 0, 3, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0});
             notes.insert(notes.end(), build_id_note.begin(), build_id_note.end());
             return elf_build_id_image(notes);
         },
         kElfBuildIdHex},
        {"a build id note of another vendor",
         [&] { return elf_build_id_image(elf_build_id_note(3, "Go", kElfBuildIdDesc)); }, ""},
        {"an empty build id", [&] { return elf_build_id_image(elf_build_id_note(3, "GNU", {})); }, ""},
        {"the note in a segment that is not a note", [&] { return elf_build_id_image(build_id_note, 1); }, ""},
        {"not ELF",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             image.bytes[1] = 'X';
             return image;
         },
         ""},
        {"32-bit ELF",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // Only the class byte changes and the layout stays 64-bit, so the refusal has to come
             // from that byte.
             image.bytes[4] = 1;
             return image;
         },
         ""},
        {"cut inside the header",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // 40 bytes still hold the whole table offset (0x20 to 0x27) but not the entry size at
             // 0x36 or the count at 0x38.
             image.bytes.resize(40);
             return image;
         },
         ""},
        {"cut inside the build id",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // The image shrinks from 156 to 152 bytes while the program header still claims 36
             // bytes of notes from 120. A shortened id must not be returned.
             image.bytes.resize(image.bytes.size() - 4);
             return image;
         },
         ""},
        {"program headers past the end",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // The first entry is still intact, but 65535 entries of 56 bytes cannot fit in the
             // image, and the expected answer is empty rather than the id that this entry leads
             // to.
             image.put(0x38, 0xffff, 2);
             return image;
         },
         ""},
        {"a program header table offset past the end",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // The offset is 2^64 - 9. Adding one 56-byte entry in 64 bits wraps round to 47,
             // which looks like a place inside the image, so a bounds check must not rest on that
             // sum.
             image.put(0x20, ~std::uint64_t{0} - 8, 8);
             return image;
         },
         ""},
        {"a segment past the end",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // The same trap for the segment: offset 120 plus a size of 2^64 - 1 wraps to 119.
             image.put(64 + 0x20, ~std::uint64_t{0}, 8);
             return image;
         },
         ""},
        {"a note whose name runs past the segment",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             image.put(64 + 56, 0xfffffff0u, 4);
             return image;
         },
         ""},
        {"a note whose descriptor runs past the segment",
         [&] {
             auto image = elf_build_id_image(build_id_note);
             // Rounding 0xfffffffd up to a multiple of 4 in 32 bits wraps to 0, which would make
             // the huge descriptor look empty.
             image.put(64 + 56 + 4, 0xfffffffdu, 4);
             return image;
         },
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const ElfBuildIdImage image = c.image();
        EXPECT_EQ(quorle::elf_build_id(image.bytes), c.expected);
    }
    // Tested apart from the table because the image builder always produces at least 120 bytes.
    EXPECT_EQ(quorle::elf_build_id({}), "");
}

}  // namespace
