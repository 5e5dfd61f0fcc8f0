// The renderer's MIDI file reader: timing through the tempo map, running status, and refusal
// of files whose lengths do not add up.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "tools/quorle_render/smf_reader.hpp"

using quorle::tools::read_smf;

namespace {

// Wraps the track bytes in a format 0 file with one track. The default division is 96 ticks per
// quarter note, and the caller supplies the end-of-track event.
std::vector<std::uint8_t> smf(std::vector<std::uint8_t> track, std::uint16_t division = 96) {
    std::vector<std::uint8_t> f = {'M',
                                   'T',
                                   'h',
                                   'd',
                                   0,
                                   0,
                                   0,
                                   6,
                                   0,
                                   0,
                                   0,
                                   1,
                                   static_cast<std::uint8_t>(division >> 8),
                                   static_cast<std::uint8_t>(division & 0xFF),
                                   'M',
                                   'T',
                                   'r',
                                   'k'};
    // The length is big-endian and taken from the real size: a track of 22 bytes gives 0, 0, 0,
    // 22.
    const auto n = static_cast<std::uint32_t>(track.size());
    for (int s = 24; s >= 0; s -= 8) f.push_back(static_cast<std::uint8_t>(n >> s));
    f.insert(f.end(), track.begin(), track.end());
    return f;
}

}  // namespace

TEST(SmfReader, TempoMapAndRunningStatus) {
    // Note-on at 0, running-status note-on at one quarter (120 BPM: 0.5 s), tempo change to
    // 60 BPM, note-off one quarter later (1.0 s later).
    auto r = read_smf(smf({0x00, 0x90, 60,   100,  0x60, 64, 90, 0x00, 0xFF, 0x51, 0x03,
                           0x0F, 0x42, 0x40, 0x60, 0x80, 60, 0,  0x00, 0xFF, 0x2F, 0x00}));
    ASSERT_TRUE(r.error.empty()) << r.error;
    // Four of the track's bytes groups are events in time, but the tempo change and end of track
    // are not returned, which leaves the three notes.
    ASSERT_EQ(r.events.size(), 3u);
    EXPECT_DOUBLE_EQ(r.events[0].seconds, 0.0);
    EXPECT_DOUBLE_EQ(r.events[1].seconds, 0.5);
    // The second note has no status byte of its own, so finding its key at index 1 shows that the
    // reader put the running status back in front.
    EXPECT_EQ(r.events[1].bytes[1], 64);
    // The tempo bytes 0x0F4240 are 1,000,000 microseconds per quarter, so the 96 ticks after them
    // add 1.0 s to 0.5 s.
    EXPECT_DOUBLE_EQ(r.events[2].seconds, 1.5);
    EXPECT_EQ(r.events[2].bytes[0], 0x80);
}

TEST(SmfReader, RefusesBrokenFiles) {
    auto good = smf({0x00, 0x90, 60, 100, 0x00, 0xFF, 0x2F, 0x00});
    auto truncated = good;
    // Cuts into the end-of-track event: the header still promises 8 track bytes while 5 remain.
    truncated.resize(truncated.size() - 3);
    // The meta event claims 0x7F, or 127, bytes of text and holds one.
    auto long_meta = smf({0x00, 0xFF, 0x01, 0x7F, 'x'});
    auto no_status = smf({0x00, 60, 100});
    // A division with its top bit set means SMPTE frame timing, not ticks per quarter.
    auto smpte = smf({0x00, 0xFF, 0x2F, 0x00}, 0xE728);
    std::vector<std::uint8_t> not_midi = {'R', 'I', 'F', 'F'};
    for (const auto* f : {&truncated, &long_meta, &no_status, &smpte, &not_midi}) {
        EXPECT_FALSE(read_smf(*f).error.empty());
    }
    // Accepting the uncut file shows that the truncated one is refused for its missing bytes.
    EXPECT_TRUE(read_smf(good).error.empty());
}
