// Saving and restoring through the CLAP state extension, including streams a careless or
// hostile host could hand back.
#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <random>
#include <string>

#include "bridge/core/param_map.hpp"
#include "bridge/core/saved_state.hpp"
#include "hosts/clap_fixture.hpp"

namespace {

using namespace quorle::test;
using namespace quorle::clap;
using bridge::core::param_hash;

class ClapStateTest : public ClapLibraryTest {
protected:
    std::unique_ptr<ClapInstance> fresh() {
        auto p = ClapInstance::create(*library_);
        EXPECT_NE(p, nullptr);
        return p;
    }
    static std::map<clap_id, double> values(const ClapInstance& plugin) {
        std::map<clap_id, double> out;
        for (const auto& p : plugin.params()) out[p.id] = plugin.param_value(p.id).value_or(NAN);
        return out;
    }
    // Every value finite and inside its declared range.
    static void expect_sane(const ClapInstance& plugin) {
        for (const auto& p : plugin.params()) {
            const auto v = plugin.param_value(p.id);
            ASSERT_TRUE(v) << p.name;
            EXPECT_TRUE(std::isfinite(*v)) << p.name;
            EXPECT_GE(*v, p.min) << p.name;
            EXPECT_LE(*v, p.max) << p.name;
        }
    }
};

ClapEvents some_edits() {
    ClapEvents ev;
    ev.param_value(0, param_hash("pos_4"), 5.0)
        .param_value(0, param_hash("click"), 0.25)
        .param_value(0, param_hash("preset"), 3.0)
        .param_value(0, param_hash("perc_on"), 1.0)
        .param_value(0, param_hash("split"), 2.0)
        .param_value(0, param_hash("fx_reverb_pre"), 0.5)
        .param_value(0, param_hash("fx_filter_cutoff"), 0.3)
        .param_value(0, param_hash("mod_amt_2"), 0.1)
        .param_value(0, param_hash("fx_kind_1"), 4.0)
        .param_value(0, param_hash("pedal_hold"), 1.0);
    return ev;
}

TEST_F(ClapStateTest, RestoreIntoFreshInstancePreservesEveryValue) {
    auto source = fresh();
    source->flush(some_edits());
    const auto before = values(*source);
    EXPECT_NE(before, values(*fresh()));  // the edits took

    // Whole-buffer streams and hosts that move a few bytes per call must give the same result.
    for (std::size_t chunk : {SIZE_MAX, std::size_t{1}, std::size_t{7}}) {
        SCOPED_TRACE(chunk);
        const auto bytes = source->save_state(chunk);
        ASSERT_TRUE(bytes);
        const auto payload = clap_state_payload(*bytes);
        ASSERT_TRUE(payload) << "length prefix must match the payload";
        EXPECT_EQ(payload->front(), '{');

        auto target = fresh();
        ASSERT_TRUE(target->load_state(*bytes, chunk == SIZE_MAX ? SIZE_MAX : chunk + 2));
        EXPECT_EQ(values(*target), before);
        // Saving the restored instance reproduces the document.
        EXPECT_EQ(clap_state_payload(*target->save_state()), payload);
    }
}

TEST_F(ClapStateTest, DamagedStreamsAreRefusedWithoutChange) {
    auto plugin = fresh();
    plugin->flush(some_edits());
    const auto before = values(*plugin);
    const auto good = *plugin->save_state();
    const std::string good_json = *clap_state_payload(good);

    auto with_prefix = [](std::uint64_t length, const std::string& payload) {
        auto bytes = clap_state_bytes(payload);
        for (int i = 0; i < 8; ++i) bytes[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(length >> (8 * i));
        return bytes;
    };
    std::mt19937 rng(1234);
    std::string garbage(2 * 1024 * 1024, '\0');
    for (auto& c : garbage) c = static_cast<char>(rng());
    std::vector<std::uint8_t> raw_garbage(garbage.begin(), garbage.end());

    const std::vector<std::pair<std::string, std::vector<std::uint8_t>>> cases = {
        {"empty stream", {}},
        {"partial length prefix", {1, 0, 0}},
        {"truncated payload", std::vector<std::uint8_t>(good.begin(), good.end() - 10)},
        {"prefix larger than data", with_prefix(good_json.size() + 1, good_json)},
        {"prefix beyond the size limit", with_prefix(bridge::core::kMaxStateBytes + 1, good_json)},
        {"prefix of 2^63", with_prefix(1ull << 63, good_json)},
        {"malformed JSON", clap_state_bytes(good_json.substr(0, good_json.size() / 2))},
        {"JSON array", clap_state_bytes("[1,2,3]")},
        {"JSON string", clap_state_bytes("\"params\"")},
        {"params not an object", clap_state_bytes(R"({"version":"0.1.0","params":[1],"fields":{}})")},
        {"2 MB of garbage with a valid prefix", clap_state_bytes(garbage)},
        {"2 MB of raw garbage", raw_garbage},
    };
    for (const auto& [name, bytes] : cases) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(plugin->load_state(bytes));
        EXPECT_EQ(values(*plugin), before);
    }
    // The instance still restores a good state afterwards.
    auto other = fresh();
    ASSERT_TRUE(other->load_state(good));
    EXPECT_EQ(values(*other), before);
}

// Within a well-formed document, bad entries are skipped (or the load refused) and good ones
// kept; nothing may leave a value non-finite or out of range.
TEST_F(ClapStateTest, BadEntriesNeverCorruptValues) {
    const char* docs[] = {
        // wrong tags, unknown ids and enum ids, out-of-range and huge numbers
        R"({"version":"0.1.0","fields":{},"params":{
            "pos_2":{"i32":5},
            "pos_1":{"f32":3.5}, "click":{"i32":1}, "perc_on":{"bool":7}, "tuning":{"string":"440"},
            "nope":{"i32":1}, "preset":{"string":"no_such_preset"}, "mod_src_1":{"i32":3},
            "gain":{"f32":1e308}, "fx_reverb_pre":{"f32":-1e308}, "pos_3":{"i32":2147483647},
            "lower_1":{"i32":-2147483648}, "split":{"i32":1e300}, "fx_filter_cutoff":{"f32":"NaN"},
            "fx_eq_mq":{}, "fx_eq_mix":null, "fx_dist_on":{"bool":true,"i32":0}}})",
        // non-standard NaN and Infinity tokens (a lenient parser could let them through)
        R"({"version":"0.1.0","fields":{},"params":{"pos_2":{"i32":5},"click":{"f32":NaN},"gain":{"f32":Infinity}}})",
        // fields of the wrong type and a missing version
        R"({"fields":[1,2],"params":{"pos_2":{"i32":5}}})",
        R"({"version":42,"fields":{"k":7},"params":{"pos_2":{"i32":5}}})",
    };
    for (const char* doc : docs) {
        SCOPED_TRACE(doc);
        auto plugin = fresh();
        const bool loaded = plugin->load_state(clap_state_bytes(doc));
        expect_sane(*plugin);
        if (loaded) {
            EXPECT_EQ(plugin->param_value(param_hash("pos_2")), 5.0);
        }
    }
    // The first document is valid JSON of the right shape: its good entry must be applied.
    auto plugin = fresh();
    EXPECT_TRUE(plugin->load_state(clap_state_bytes(docs[0])));
    EXPECT_EQ(plugin->param_value(param_hash("pos_2")), 5.0);
}

// A host stream that reports an error (-1) or accepts nothing must make save fail cleanly.
TEST_F(ClapStateTest, FailingHostStreams) {
    auto plugin = fresh();
    const auto* state = plugin->extension<clap_plugin_state>(kClapExtState);
    ASSERT_NE(state, nullptr);
    for (std::int64_t answer : {-1, 0}) {
        clap_ostream out{};
        out.ctx = &answer;
        out.write = [](const clap_ostream* s, const void*, std::uint64_t) {
            return *static_cast<std::int64_t*>(s->ctx);
        };
        EXPECT_FALSE(state->save(plugin->plugin(), &out)) << answer;

        clap_istream in{};
        in.ctx = &answer;
        in.read = [](const clap_istream* s, void*, std::uint64_t) { return *static_cast<std::int64_t*>(s->ctx); };
        EXPECT_FALSE(state->load(plugin->plugin(), &in)) << answer;
    }
    // A stream claiming more bytes than asked for is broken, not trusted.
    clap_istream liar{};
    liar.read = [](const clap_istream*, void*, std::uint64_t size) { return static_cast<std::int64_t>(size + 1); };
    EXPECT_FALSE(state->load(plugin->plugin(), &liar));
}

}  // namespace
