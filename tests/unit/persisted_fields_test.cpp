// Persisted fields: nothing is saved, and every key handed back on restore is only reported,
// once per parameter set that the key is routed to.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "bridge/core/logger.hpp"
#include "src/params/persisted_fields.hpp"
#include "src/params/quorle_params.hpp"

namespace {

using bridge::core::LogLevel;
using bridge::params::FieldMap;
using namespace quorle::params;

// Checks that restoring persisted fields does nothing but log. The fixture captures the log, cuts
// the key out of each message and records it with the log target as one of these events. Tests
// then hand keys to load_fields and compare the recorded events in order, so the sequence in which
// nested sets report is part of the check. Capture and level are set through free functions
// outside the fixture, so they are put back after each test.
struct PersistedFieldEvent {
    std::string target;
    std::string key;
    bool operator==(const PersistedFieldEvent&) const = default;
};

// Lets the test framework print readable events when two lists differ.
std::ostream& operator<<(std::ostream& os, const PersistedFieldEvent& e) { return os << e.target << ": " << e.key; }

class PersistedFields : public ::testing::Test {
protected:
    void SetUp() override {
        bridge::core::set_log_level(LogLevel::Trace);
        // The callback keeps a pointer to this fixture, so it must not outlive the test.
        bridge::core::set_log_capture([this](LogLevel level, std::string_view target, std::string_view message) {
            // Stores the full text before the view is narrowed to the key below; the wording test
            // needs it.
            messages_.emplace_back(message);
            EXPECT_EQ(level, LogLevel::Trace);
            const std::string_view head = kUnknownFieldMessagePrefix;
            const std::string_view tail = kUnknownFieldMessageSuffix;
            if (message.starts_with(head) && message.ends_with(tail)) {
                message = message.substr(head.size(), message.size() - head.size() - tail.size());
                events_.push_back({std::string(target), std::string(message)});
            } else {
                // Any other message fails the test, so stray logging cannot pass unnoticed.
                ADD_FAILURE() << "unexpected log message: " << message;
            }
        });
    }
    void TearDown() override {
        // Removed first, while the fixture it points to still exists.
        bridge::core::set_log_capture(nullptr);
        bridge::core::set_log_level(LogLevel::Info);
    }

    std::vector<PersistedFieldEvent> events_;
    std::vector<std::string> messages_;
};

// The drawbar elements log under the same target as the top set, so only the shortened key and the
// order tell them apart.
constexpr const char* Q = "quorle::params";
constexpr const char* FX = "kestrune::params::fx";
constexpr const char* M = "kestrune::params::matrix";

// Each set reports the key as it receives it, after its parent stripped a prefix or suffix.
// "fx_rotary_mix_8" reaches upper and lower drawbar 8 but no pedal, as there are only two; the
// effects get "rotary_mix_8", their rotary group "mix_8", and slot 8 and pad 8 "rotary_mix".
TEST_F(PersistedFields, EachKeyIsReportedByEverySetItReaches) {
    const struct {
        std::string key;
        std::vector<PersistedFieldEvent> events;
    } cases[] = {
        {"foo", {{Q, "foo"}}},
        {"fx_filter_q_1",
         {{Q, "fx_filter_q_1"},
          {Q, "fx_filter_q"},  // upper drawbar 1
          {Q, "fx_filter_q"},  // pedal drawbar 1
          {Q, "fx_filter_q"},  // lower drawbar 1
          {FX, "filter_q_1"},
          {FX, "q_1"},         // the filter group
          {FX, "filter_q"},    // slot 1
          {FX, "filter_q"}}},  // pad 1
        {"mod_x_2", {{Q, "mod_x_2"}, {Q, "mod_x"}, {Q, "mod_x"}, {Q, "mod_x"}, {M, "x_2"}, {M, "x"}}},
        // Only the manuals have a ninth element.
        {"x_9", {{Q, "x_9"}, {Q, "x"}, {Q, "x"}}},
        // "_10" is no element's suffix.
        {"fx_kind_10", {{Q, "fx_kind_10"}, {FX, "kind_10"}}},
        {"mod_slot_3", {{Q, "mod_slot_3"}, {Q, "mod_slot"}, {Q, "mod_slot"}, {M, "slot_3"}}},
        {"fx_rotary_mix_8",
         {{Q, "fx_rotary_mix_8"},
          {Q, "fx_rotary_mix"},
          {Q, "fx_rotary_mix"},
          {FX, "rotary_mix_8"},
          {FX, "mix_8"},
          {FX, "rotary_mix"},
          {FX, "rotary_mix"}}},
    };
    auto params = params_new();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.key);
        // All cases share one fixture, so earlier events must go first.
        events_.clear();
        params->load_fields(FieldMap{{c.key, "value"}});
        EXPECT_EQ(events_, c.events);
    }
}

TEST_F(PersistedFields, MessageTextAndKeyOrder) {
    auto params = params_new();
    // Handed over as zeta, alpha but reported as alpha, zeta: the order is that of the keys.
    params->load_fields(FieldMap{{"zeta", "1"}, {"alpha", "2"}});
    ASSERT_EQ(messages_.size(), 2u);
    EXPECT_EQ(messages_[0],
              "Unknown serialized field name: alpha (this may not be accurate when using nested param structs)");
    EXPECT_EQ(messages_[1],
              "Unknown serialized field name: zeta (this may not be accurate when using nested param structs)");
}

TEST_F(PersistedFields, EmptyFieldsLogNothingAndNothingIsSaved) {
    auto params = params_new();
    params->load_fields({});
    EXPECT_TRUE(events_.empty());
    EXPECT_TRUE(params->save_fields().empty());
    params->gain.set_plain(2.0f);
    params->fx.dist.on.set_plain(true);
    EXPECT_TRUE(params->save_fields().empty());
}

TEST_F(PersistedFields, LoadingChangesNoParameter) {
    auto params = params_new();
    params->click.set_plain(0.8f);
    params->fx.slots[0].kind.set_plain(9);
    std::vector<float> before;
    for (const auto& e : params->list_parameters()) before.push_back(e.param.param->normalized_value());
    // These keys name real parameters with values unlike those set above, 0.1 against 0.8 and 3
    // against 9, so applying one would show.
    params->load_fields(FieldMap{{"click", "0.1"}, {"fx_kind_1", "3"}, {"mod_src_1", "env1"}, {"preset", "jazz"}});
    std::size_t i = 0;
    // Relies on both lists having the same order, and compares exactly because no value may be
    // rewritten.
    for (const auto& e : params->list_parameters()) EXPECT_EQ(e.param.param->normalized_value(), before[i++]) << e.id;
}

TEST_F(PersistedFields, QuietBelowTraceLevel) {
    // Overrides the fixture's Trace level. The capture stays installed, so an empty record means
    // the messages were filtered out.
    bridge::core::set_log_level(LogLevel::Debug);
    auto params = params_new();
    params->load_fields(FieldMap{{"foo", "bar"}});
    EXPECT_TRUE(events_.empty());
}

// A match must be complete and at the right end: "q_11" ends in "11", not "_1". A key that is all
// prefix leaves an empty name.
TEST(FieldStripping, PrefixAndSuffix) {
    EXPECT_EQ(strip_field_prefix("fx_", "fx_filter_q", "v"), (FieldEntry{"filter_q", "v"}));
    EXPECT_EQ(strip_field_prefix("fx_", "fx_", "v"), (FieldEntry{"", "v"}));
    EXPECT_EQ(strip_field_prefix("fx_", "mod_fx_", "v"), std::nullopt);
    EXPECT_EQ(strip_field_prefix("fx_", "fx", "v"), std::nullopt);
    EXPECT_EQ(strip_field_suffix("_1", "q_1", "v"), (FieldEntry{"q", "v"}));
    EXPECT_EQ(strip_field_suffix("_1", "q_11", "v"), std::nullopt);
    EXPECT_EQ(strip_field_suffix("_1", "q_10", "v"), std::nullopt);
    EXPECT_EQ(strip_field_suffix("_1", "1", "v"), std::nullopt);
}

}  // namespace
