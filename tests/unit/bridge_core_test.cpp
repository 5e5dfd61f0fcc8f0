// Bridge core: parameter map, saved state, events, MIDI decoding and the editor window state.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>

#include "bridge/core/editor_window_state.hpp"
#include "bridge/core/events.hpp"
#include "bridge/core/logger.hpp"
#include "bridge/core/param_map.hpp"
#include "bridge/core/saved_state.hpp"

using namespace bridge::core;
using namespace bridge::params;

namespace {

// A small tree with one parameter of each kind.
class TinySet final : public ParamSet {
public:
    FloatParam level{"Level", 0.5f, FloatRange::linear(0.0f, 1.0f)};
    IntParam steps{"Steps", 2, IntRange{0, 8}};
    BoolParam on{"On", false};
    // Each pair is a display name and the id written to saved state; the value itself is the
    // index, so 2 is saved as "fold".
    EnumParam mode{"Mode", 0, {{"Soft", "soft"}, {"Hard", "hard"}, {"Fold", "fold"}}};
    // Stays at 0 unless a document sets it, which lets the skipping test see that loading went on
    // past a bad entry.
    IntParam other{"Other", 0, IntRange{0, 9}};
    // Keeps what load_fields last received, so a test can inspect which fields got through.
    FieldMap loaded;

    // The order here fixes the indices that ParamMap reports: "steps" is 1, "on" is 2 and "mode"
    // is 3.
    ParamList list_parameters() override {
        return {entry(level, "level"), entry(steps, "steps"), entry(on, "on"), entry(mode, "mode"),
                entry(other, "other")};
    }
    FieldMap save_fields() const override { return {}; }
    void load_fields(const FieldMap& fields) override { loaded = fields; }
};

struct StateFixture : ::testing::Test {
    // Must stay declared before map: members are initialised in order, and map is built from this
    // set's parameters.
    TinySet set;
    ParamMap map{set.list_parameters()};
};

}  // namespace

TEST(ParamHash, MatchesTheHostIds) {
    // The expected values fit h = h * 31 + byte from 0, with the top bit cleared. "gain" gives
    // 103*29791 + 97*961 + 105*31 + 110 = 3165055; "preset" reaches 3314868959, which becomes
    // 1167385311 without bit 31. Changing the hash would change the ids that hosts see.
    struct Case {
        const char* id;
        std::uint32_t hash;
    } cases[] = {
        {"preset", 1167385311u}, {"pos_1", 106854662u}, {"gain", 3165055u}, {"pedal_hold", 1007309924u}, {"", 0u}};
    for (auto c : cases) EXPECT_EQ(param_hash(c.id), c.hash) << c.id;
}

TEST(ParamHash, MapFindsEntriesAndFlagsRepeats) {
    TinySet set;
    ParamMap map(set.list_parameters());
    EXPECT_TRUE(map.ids_unique());
    EXPECT_EQ(map.index_of_hash(param_hash("mode")), 3);
    EXPECT_EQ(map.index_of_id("steps"), 1);
    EXPECT_EQ(map.index_of_param(&set.on), 2);
    EXPECT_EQ(map.index_of_id("missing"), -1);

    ParamList twice = set.list_parameters();
    // "level" already names the entry at index 0, so this entry repeats an id and ids_unique()
    // must turn false.
    twice.push_back(entry(set.on, "level"));
    ParamMap bad(std::move(twice));
    EXPECT_FALSE(bad.ids_unique());
}

TEST_F(StateFixture, RoundTripKeepsTypedValues) {
    // Each value set here differs from its default, so a load that did nothing would fail below.
    // 0.25 is exact in binary, which allows the plain equality check.
    set.level.set_plain(0.25f);
    set.steps.set_plain(7);
    set.on.set_plain(true);
    set.mode.set_plain(2);
    const std::string saved = save_state(map, {}, "0.1.0");
    EXPECT_NE(saved.find("\"mode\":{\"string\":\"fold\"}"), std::string::npos) << saved;
    EXPECT_NE(saved.find("\"fields\":{}"), std::string::npos);

    TinySet fresh;
    ParamMap fresh_map(fresh.list_parameters());
    auto loaded = load_state(saved, fresh_map, fresh);
    ASSERT_TRUE(loaded);
    // All five entries count, including "other", which was saved at its default.
    EXPECT_EQ(loaded->params_set, 5u);
    EXPECT_EQ(fresh.level.value(), 0.25f);
    EXPECT_EQ(fresh.steps.value(), 7);
    EXPECT_TRUE(fresh.on.value());
    EXPECT_EQ(fresh.mode.value(), 2);
}

TEST_F(StateFixture, UnusableDocumentsChangeNothing) {
    set_log_level(LogLevel::Error);
    const std::string cases[] = {
        "",
        "{",
        "[1,2]",
        "{\"version\":\"0.1.0\"}",
        "{\"params\":[]}",
        "{\"params\":{\"level\":{\"f32\":0.1}}",  // truncated
        std::string(2 * 1024 * 1024, 'x'),
        "{\"params\":{\"level\":{\"f32\":1e999}}}",  // not representable: the parser refuses it
    };
    // Two of the documents carry a level of 0.1. It must still read 0.5 afterwards, so nothing may
    // be applied before the whole text has parsed.
    for (const auto& text : cases) {
        EXPECT_FALSE(load_state(text, map, set)) << text.substr(0, 40);
        EXPECT_EQ(set.level.value(), 0.5f);
    }
    // One byte over the limit, the smallest size that must be refused for its length.
    EXPECT_FALSE(load_state(std::string(kMaxStateBytes + 1, ' '), map, set));
    set_log_level(LogLevel::Info);
}

TEST_F(StateFixture, BadEntriesAreSkippedOneByOne) {
    set_log_level(LogLevel::Error);
    // Each entry is valid JSON but unusable: an unknown id, a tag of the wrong type, two tags at
    // once, or a value that does not fit. 1e39 is beyond the largest float, and 99999999999 does
    // not fit in 32 bits.
    struct Case {
        const char* entry;
    } cases[] = {
        {"\"nosuch\":{\"f32\":1}"},          {"\"level\":{\"i32\":1}"},   {"\"level\":{\"f32\":\"nan\"}"},
        {"\"level\":{\"f32\":1e39}"},        {"\"level\":0.3"},           {"\"level\":{\"f32\":0.3,\"i32\":1}"},
        {"\"steps\":{\"i32\":99999999999}"}, {"\"steps\":{\"i32\":1.5}"}, {"\"on\":{\"bool\":1}"},
        {"\"mode\":{\"string\":\"wavy\"}"},  {"\"mode\":{\"i32\":3}"},
    };
    for (auto c : cases) {
        // The good entry follows the bad one, so the loader has to carry on: "level":0.3 must give
        // one skipped entry, level still 0.5 and other at 5.
        const std::string doc = std::string("{\"params\":{") + c.entry + ",\"other\":{\"i32\":5}}}";
        auto loaded = load_state(doc, map, set);
        ASSERT_TRUE(loaded) << c.entry;
        EXPECT_EQ(loaded->entries_skipped, 1u) << c.entry;
        EXPECT_EQ(set.level.value(), 0.5f) << c.entry;
        EXPECT_FALSE(set.on.value());
        EXPECT_EQ(set.mode.value(), 0);
        EXPECT_EQ(set.steps.value(), 2);
        EXPECT_EQ(set.other.value(), 5);
        // Back to 0, so that the 5 in the next round can only come from that round's document.
        set.other.set_plain(0);
    }
    set_log_level(LogLevel::Info);
}

TEST_F(StateFixture, OutOfRangeValuesClampAndFieldsReachTheTree) {
    // A finite value of the right type is clamped rather than skipped: 7.5 becomes 1.0 and -3
    // becomes 0. Of the fields only strings are passed on, so "b":3 is dropped.
    auto loaded =
        load_state(R"({"params":{"level":{"f32":7.5},"steps":{"i32":-3}},"fields":{"a":"x","b":3}})", map, set);
    ASSERT_TRUE(loaded);
    EXPECT_EQ(set.level.value(), 1.0f);
    EXPECT_EQ(set.steps.value(), 0);
    EXPECT_EQ(set.loaded, (FieldMap{{"a", "x"}}));
}

TEST(MidiDecode, ChannelMessages) {
    // The low four bits of the status are the channel, so 0x93 is channel 3. A note-on with
    // velocity 0 counts as a note-off. Pitch bend joins two 7-bit halves, low half first: 0x00,
    // 0x40 gives 0x40 * 128 = 8192 out of 16383.
    struct Case {
        std::uint8_t status, d1, d2;
        EventKind kind;
        int channel, key, cc;
        float value;
    } cases[] = {
        {0x90, 60, 127, EventKind::NoteOn, 0, 60, 0, 1.0f},
        {0x93, 61, 0, EventKind::NoteOff, 3, 61, 0, 0.0f},
        {0x8F, 62, 64, EventKind::NoteOff, 15, 62, 0, 64.0f / 127.0f},
        {0xB1, 64, 127, EventKind::MidiCC, 1, -1, 64, 1.0f},
        {0xB0, 11, 0, EventKind::MidiCC, 0, -1, 11, 0.0f},
        {0xE0, 0x7F, 0x7F, EventKind::MidiPitchBend, 0, -1, 0, 1.0f},
        {0xE2, 0x00, 0x40, EventKind::MidiPitchBend, 2, -1, 0, 8192.0f / 16383.0f},
        {0xD5, 127, 0, EventKind::MidiChannelPressure, 5, -1, 0, 1.0f},
    };
    for (auto c : cases) {
        auto e = decode_midi(9, c.status, c.d1, c.d2);
        ASSERT_TRUE(e) << int(c.status);
        EXPECT_EQ(e->timing, 9u);
        EXPECT_EQ(e->kind, c.kind);
        EXPECT_EQ(e->channel, c.channel);
        EXPECT_EQ(e->key, c.key);
        // In the other rows cc is only a filler 0, so it is compared for controller events alone.
        if (c.kind == EventKind::MidiCC) {
            EXPECT_EQ(e->cc, c.cc);
        }
        EXPECT_FLOAT_EQ(e->value, c.value);
    }
    // Polyphonic pressure, program change and a system message produce no event, nor does 0x40,
    // which lacks the status bit.
    for (std::uint8_t unused : {0xA0, 0xC0, 0xF8, 0x40}) EXPECT_FALSE(decode_midi(0, unused, 1, 2)) << int(unused);
}

TEST(EventQueue, KeepsTimeOrderAndArrivalOrderForEqualTimes) {
    EventQueue q;
    auto ev = [](std::uint32_t t, std::int16_t key) {
        Event e;
        e.timing = t;
        e.key = key;
        return e;
    };
    // Keys number the pushes. Times 5, 2, 5, 0 must come out as keys 4, 2, 1, 3, with key 1 ahead
    // of key 3 because it arrived first at time 5.
    q.push(ev(5, 1));
    q.push(ev(2, 2));
    q.push(ev(5, 3));
    q.push(ev(0, 4));
    std::vector<int> keys;
    while (auto e = q.pop()) keys.push_back(e->key);
    EXPECT_EQ(keys, (std::vector<int>{4, 2, 1, 3}));
    q.clear();
    // Exactly kCapacity events fit; the next push must report failure through its return value.
    for (std::size_t i = 0; i < EventQueue::kCapacity; ++i) ASSERT_TRUE(q.push(ev(0, 0)));
    EXPECT_FALSE(q.push(ev(0, 0)));
}

// The window state is read whole while the editor writes it: a size query never pairs one
// resize's width with another's height or scale.
TEST(EditorWindowState, ReadersNeverSeeHalfAChange) {
    auto state = window_state_new(900, 580);
    const auto first = state->load();
    EXPECT_EQ(first.width, 900.0);
    EXPECT_EQ(first.height, 580.0);
    EXPECT_EQ(first.scale, 1.0f);
    EXPECT_FALSE(first.window_scale.has_value());

    std::atomic<bool> done{false};
    std::thread writer([&] {
        // Each record holds the same k in all four members, so any mismatch shows a mixed read.
        // Odd k goes through store() and even k through update(), which covers both ways of
        // writing. A float holds every integer up to 200000 exactly, so the conversions cannot
        // cause a mismatch.
        for (int k = 1; k <= 200000; ++k) {
            if (k % 2) {
                state->store({double(k), double(k), float(k), float(k)});
            } else {
                state->update([&](EditorWindowRecord& r) { r = {double(k), double(k), float(k), float(k)}; });
            }
        }
        done = true;
    });
    int torn = 0, reads = 0;
    while (!done) {
        const auto r = state->load();
        ++reads;
        // The initial record has a scale of 1 and no window scale, so it would count as torn. This
        // also skips the record for k = 900, which costs only those reads.
        if (r.width == 900.0) continue;  // before the first store
        // An empty window_scale compares unequal to a number, so a missing value counts as torn
        // too.
        if (r.height != r.width || r.scale != float(r.width) || r.window_scale != float(r.width)) ++torn;
    }
    writer.join();
    EXPECT_EQ(torn, 0) << "of " << reads << " reads";
    // The last k is 200000, and after join() that write is complete and must be the one read.
    EXPECT_EQ(state->load().width, 200000.0);
}
