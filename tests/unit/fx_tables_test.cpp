// The effect tables against what is built from them: the parameter tree (ids, order, names,
// ranges, defaults), the modulation destinations, the X/Y pad targets, the frame fields and the
// preset text. Each row of every table is read here on its own, so a row that names the wrong
// setting, frame field, position or destination fails one of these cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "kestrune/src/params/fx_edits.hpp"
#include "kestrune/src/params/fx_pad_targets.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "kestrune/src/presets/preset_text.hpp"
#include "src/fx_frame_builder.hpp"

namespace {

namespace kp = kestrune::params;
using kestrune::effects::FxFrame;
using kp::FxKind;
using kp::FxParams;
using kp::FxSettings;
using kp::ModDestination;

enum class RowKind { On, Float, ModFloat, FreeFloat, Enum, Int, Bool, Sync };

// One table row as the test reads it.
struct Row {
    FxKind kind;
    RowKind row;
    std::string member;
    int host = 0;
    std::string name;
    bridge::params::Param& (*param)(FxParams&);
    std::string setting;  // "" when not stored
    double init = 0.0;    // the Init value (for On: the mix field's)
    float FxSettings::*float_setting = nullptr;
    float FxFrame::*frame = nullptr;
    int pad = kp::kNoPad;
    std::string label;
    int dest = 0;  // 0: none
    std::string dest_enum;
    std::string dest_id;
};

std::vector<Row> table_rows() {
    std::vector<Row> rows;
#define KFX_PARAM(group, member) [](FxParams& fx) -> bridge::params::Param& { return fx.group.member; }
#define KFX_ON(group, member, host, name, mix_setting) \
    rows.push_back(                                    \
        {kind, RowKind::On, #member, host, name, KFX_PARAM(group, member), "", 0.0, &FxSettings::mix_setting});
#define KFX_FLOAT(group, member, host, setting, init, text, frame, pad, label, name, ...)                \
    rows.push_back({kind, RowKind::Float, #member, host, name, KFX_PARAM(group, member), #setting, init, \
                    &FxSettings::setting, &FxFrame::frame, pad, label});
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, init, text, frame, pad, label, name, \
                      ...)                                                                                           \
    rows.push_back({kind, RowKind::ModFloat, #member, host, name, KFX_PARAM(group, member), #setting, init,          \
                    &FxSettings::setting, &FxFrame::frame, pad, label, dest_number, #dest, dest_id});
#define KFX_FREE_FLOAT(group, member, host, init, pad, label, name, ...)                                        \
    rows.push_back({kind, RowKind::FreeFloat, #member, host, name, KFX_PARAM(group, member), "", init, nullptr, \
                    nullptr, pad, label});
#define KFX_ENUM(group, member, host, setting, init, name, ...)                                   \
    rows.push_back({kind, RowKind::Enum, #member, host, name, KFX_PARAM(group, member), #setting, \
                    static_cast<double>(kp::init)});
#define KFX_INT(group, member, host, setting, init, name, ...) \
    rows.push_back({kind, RowKind::Int, #member, host, name, KFX_PARAM(group, member), #setting, init});
#define KFX_BOOL(group, member, host, setting, init, name) \
    rows.push_back({kind, RowKind::Bool, #member, host, name, KFX_PARAM(group, member), #setting, init ? 1.0 : 0.0});
#define KFX_SYNC(group, member, host, name) \
    rows.push_back({kind, RowKind::Sync, #member, host, name, KFX_PARAM(group, member)});
#define KFX_ROWS_OF(Kind, group, Type, TABLE)              \
    {                                                      \
        [[maybe_unused]] const FxKind kind = FxKind::Kind; \
        TABLE                                              \
    }
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_TABLES(KFX_ROWS_OF)
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
#undef KFX_ROWS_OF
#undef KFX_PARAM
    return rows;
}

// The stored rows' keys in the order the preset text writes them.
std::vector<std::string> stored_keys_in_text_order() {
    std::vector<std::string> keys;
#define KFX_FLOAT(group, member, host, setting, ...) keys.push_back(#setting);
#define KFX_MOD_FLOAT(group, member, host, dest, dest_number, dest_id, setting, ...) keys.push_back(#setting);
#define KFX_ENUM(group, member, host, setting, ...) keys.push_back(#setting);
#define KFX_INT(group, member, host, setting, ...) keys.push_back(#setting);
#define KFX_BOOL(group, member, host, setting, ...) keys.push_back(#setting);
#include "kestrune/src/params/fx_tables/fx_table_rows_begin.hpp"
    KESTRUNE_FX_STORED_ROWS
#include "kestrune/src/params/fx_tables/fx_table_rows_end.hpp"
    return keys;
}

std::unique_ptr<FxParams> fresh(const FxSettings& s = kp::init_fx_settings()) {
    return kp::fx_params_new(s, kp::kDefaultFxOrder);
}

double default_plain(const bridge::params::Param& p) {
    if (const auto* f = dynamic_cast<const kp::FloatParam*>(&p)) return f->default_plain();
    if (const auto* i = dynamic_cast<const kp::IntParam*>(&p)) return i->default_plain();
    if (const auto* b = dynamic_cast<const kp::BoolParam*>(&p)) return b->default_plain() ? 1.0 : 0.0;
    ADD_FAILURE() << p.name() << " is of no known kind";
    return 0.0;
}

// The "key = value" lines of a written section, in order.
std::vector<std::pair<std::string, std::string>> key_values(const std::string& text) {
    std::vector<std::pair<std::string, std::string>> out;
    for (std::size_t at = 0; at < text.size();) {
        const std::size_t end = std::min(text.find('\n', at), text.size());
        const std::string line = text.substr(at, end - at);
        const std::size_t eq = line.find(" = ");
        out.emplace_back(line.substr(0, eq), eq == std::string::npos ? "" : line.substr(eq + 3));
        at = end + 1;
    }
    return out;
}

std::string what(const Row& r) { return std::string(kp::fx_kind_name(r.kind)) + "." + r.member; }

}  // namespace

// Every group of the tree lists exactly its table's rows, each at its host position, under the
// group's prefix and the member's name, with the row's name.
TEST(FxTables, ParameterTreeListsEveryRowAtItsHostPosition) {
    auto fx = fresh();
    const bridge::params::ParamList tree = fx->list_parameters();
    const std::vector<Row> rows = table_rows();
    for (FxKind kind : kp::kAllFxKinds) {
        const auto k = static_cast<std::size_t>(kind);
        std::vector<const bridge::params::ParamEntry*> group;
        for (const auto& e : tree)
            if (e.group == kp::kFxGroupNames[k]) group.push_back(&e);
        std::vector<const Row*> of_kind;
        for (const Row& r : rows)
            if (r.kind == kind) of_kind.push_back(&r);
        ASSERT_EQ(group.size(), of_kind.size()) << kp::fx_kind_name(kind);
        for (const Row* r : of_kind) {
            ASSERT_GE(r->host, 0) << what(*r);
            ASSERT_LT(static_cast<std::size_t>(r->host), group.size()) << what(*r);
            const auto& e = *group[static_cast<std::size_t>(r->host)];
            EXPECT_EQ(e.id, std::string(kp::kFxGroupPrefixes[k]) + r->member) << what(*r);
            EXPECT_EQ(e.param.param, &r->param(*fx)) << what(*r);
            EXPECT_EQ(e.param.param->name(), r->name) << what(*r);
        }
        EXPECT_EQ(of_kind.front()->row, RowKind::On) << kp::fx_kind_name(kind) << ": the On switch comes first";
        EXPECT_EQ(of_kind.front()->host, 0) << kp::fx_kind_name(kind);
    }
}

// A fresh tree's defaults are the rows' Init values, inside the parameters' ranges; a tree built
// from other settings takes each stored value from the row's own field.
TEST(FxTables, DefaultsComeFromTheRowsSettings) {
    auto init = fresh();
    FxSettings moved;
    for (const Row& r : table_rows()) {
        const bridge::params::Param& p = r.param(*init);
        switch (r.row) {
            case RowKind::On:
                EXPECT_EQ(default_plain(p), kp::init_fx_settings().*r.float_setting > 0.0f ? 1.0 : 0.0) << what(r);
                break;
            case RowKind::Sync:
                EXPECT_EQ(default_plain(p), 0.0) << what(r);
                break;
            default:
                EXPECT_DOUBLE_EQ(default_plain(p), static_cast<double>(static_cast<float>(r.init))) << what(r);
        }
        EXPECT_GE(p.default_normalized(), 0.0f) << what(r);
        EXPECT_LE(p.default_normalized(), 1.0f) << what(r);
        if (r.float_setting && r.row != RowKind::On) {
            // A value of its own inside the range: the normalized default moved a quarter of the way.
            const auto& f = dynamic_cast<const kp::FloatParam&>(p);
            const float n = f.default_normalized();
            moved.*r.float_setting = f.range().unnormalize(n < 0.5f ? n + 0.25f : n - 0.25f);
        }
    }
    EXPECT_EQ(kp::fx_settings_snapshot(*init), kp::init_fx_settings());
    auto from_moved = fresh(moved);
    for (const Row& r : table_rows()) {
        if (!r.float_setting || r.row == RowKind::On) continue;
        const auto& f = dynamic_cast<const kp::FloatParam&>(r.param(*from_moved));
        EXPECT_EQ(f.default_plain(), moved.*r.float_setting) << what(r);
        EXPECT_NE(f.default_plain(), static_cast<float>(r.init)) << what(r);
    }
    EXPECT_EQ(kp::fx_settings_snapshot(*from_moved), moved);
}

// Destinations: numbered from 3 without a gap, each one's texts and parameter from its row, the
// parameter's own range, and the effect it belongs to.
TEST(FxTables, ModulationDestinationsAgreeWithTheirRows) {
    auto fx = fresh();
    std::set<int> numbers;
    for (const Row& r : table_rows()) {
        const auto* float_param = dynamic_cast<const kp::FloatParam*>(&r.param(*fx));
        if (!float_param) continue;
        const std::optional<std::uint8_t> index = kp::float_destination_of(*fx, *float_param);
        if (r.row != RowKind::ModFloat) {
            EXPECT_FALSE(index) << what(r);
            continue;
        }
        ASSERT_TRUE(index) << what(r);
        EXPECT_EQ(*index + kp::kFirstFloatDestination, r.dest) << what(r);
        EXPECT_TRUE(numbers.insert(r.dest).second) << what(r) << " repeats " << r.dest;
        const kp::ModDestinationInfo& info = kp::kModDestinations[static_cast<std::size_t>(r.dest)];
        EXPECT_EQ(info.host_name, r.dest_enum) << what(r);
        EXPECT_EQ(info.id, r.dest_id) << what(r);
        EXPECT_EQ(info.display, r.name) << what(r);
        EXPECT_EQ(kp::mod_destination_name(static_cast<ModDestination>(r.dest)), r.name) << what(r);
        EXPECT_EQ(kp::fx_kind_of_destination(static_cast<std::uint8_t>(r.dest)), r.kind) << what(r);
        const kp::FloatParam* p = kp::mod_destination_param(*fx, *index);
        ASSERT_EQ(p, &r.param(*fx)) << what(r);
        // Modulation moves along the parameter's own range and stays inside it.
        EXPECT_EQ(kp::modulated_plain_value(*fx, *index, p->range().unnormalize(0.5f), 1.0f),
                  p->range().unnormalize(1.0f))
            << what(r);
    }
    ASSERT_EQ(numbers.size(), kp::kFloatDestinationCount);
    EXPECT_EQ(*numbers.begin(), kp::kFirstFloatDestination);
    EXPECT_EQ(static_cast<std::size_t>(*numbers.rbegin()) + 1, kp::kModDestinationCount);
    EXPECT_EQ(kp::mod_destination_variants().size(), kp::kModDestinationCount);
    // The host variants and the texts, including the two switches before the floats.
    std::set<std::string_view> ids;
    for (const auto& d : kp::kModDestinations) EXPECT_TRUE(ids.insert(d.id).second) << d.id;
    EXPECT_EQ(kp::kModDestinations[1].host_name, "FxRotarySpeed");
    EXPECT_EQ(kp::kModDestinations[2].host_name, "FxRotaryBrake");
    EXPECT_FALSE(kp::fx_kind_of_destination(2));
    EXPECT_FALSE(kp::fx_kind_of_destination(static_cast<std::uint8_t>(kp::kModDestinationCount)));
}

// Pad lists: each effect's positions run from 0 without a gap; each target is its row's
// parameter with its label and destination.
TEST(FxTables, PadTargetsAgreeWithTheirRows) {
    auto fx = fresh();
    for (FxKind kind : kp::kAllFxKinds) {
        const std::vector<kp::FxPadTarget> targets = kp::fx_pad_targets(*fx, kind);
        EXPECT_EQ(targets.size(), kp::fx_pad_target_count(kind)) << kp::fx_kind_name(kind);
        EXPECT_GE(targets.size(), 3u) << kp::fx_kind_name(kind);
        std::set<int> seen;
        for (const Row& r : table_rows()) {
            if (r.kind != kind || r.pad == kp::kNoPad) continue;
            ASSERT_LT(static_cast<std::size_t>(r.pad), targets.size()) << what(r);
            EXPECT_TRUE(seen.insert(r.pad).second) << what(r) << " repeats pad " << r.pad;
            const kp::FxPadTarget& t = targets[static_cast<std::size_t>(r.pad)];
            EXPECT_EQ(t.param, &r.param(*fx)) << what(r);
            EXPECT_EQ(t.label, r.label) << what(r);
            EXPECT_EQ(t.destination, r.dest ? r.dest - kp::kFirstFloatDestination : kp::kNotModDestination) << what(r);
        }
        EXPECT_EQ(seen.size(), targets.size()) << kp::fx_kind_name(kind);
    }
}

// Frame fields: each float row's field carries its own parameter's value, and a slot aimed at a
// destination moves that row's field and no other.
TEST(FxTables, FrameFieldsFollowTheirRows) {
    auto params = quorle::params::params_new();
    quorle::MidiState midi = quorle::midi_state_new();
    quorle::ModulationState mod;
    for (auto& slot : params->mod_matrix.slots) slot.byp.set_plain(true);
    const std::vector<Row> rows = table_rows();
    // Every float a value of its own (a fraction of its range by its position), at rest.
    std::vector<float> expected(rows.size());
    std::size_t frame_rows = 0;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!rows[i].frame) continue;
        auto& p = dynamic_cast<kp::FloatParam&>(rows[i].param(params->fx));
        p.set_normalized(0.1f + 0.8f * static_cast<float>(frame_rows++ % 17) / 16.0f);
        p.reset_smoother();
        expected[i] = p.modulated_plain_value();
    }
    // Tempo sync stays on its free choices (their defaults).
    const FxFrame plain = quorle::build_fx_frame(*params, midi, mod, 120.0f);
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (rows[i].frame) {
            EXPECT_EQ(plain.*rows[i].frame, expected[i]) << what(rows[i]);
        }
    }
    EXPECT_EQ(frame_rows, quorle::kSmoothedFrameParams);

    auto& slot = params->mod_matrix.slots[0];
    slot.byp.set_plain(false);
    slot.src.set_plain(static_cast<int>(kp::ModSource::ModWheel));
    slot.amt.set_plain(0.05f);
    slot.amt.reset_smoother();
    midi.mod_wheel = 1.0f;
    for (const Row& r : rows) {
        if (r.row != RowKind::ModFloat) continue;
        slot.dst.set_plain(r.dest);
        const FxFrame f = quorle::build_fx_frame(*params, midi, mod, 120.0f);
        for (const Row& other : rows) {
            if (!other.frame) continue;
            if (&other == &r) {
                EXPECT_GT(f.*other.frame, plain.*other.frame) << what(r);
            } else {
                EXPECT_EQ(f.*other.frame, plain.*other.frame) << what(r) << " moved " << what(other);
            }
        }
    }
}

// The preset text writes every stored row once, under its key, in the record's order, and
// reads each back into the same field.
TEST(FxTables, PresetTextKeysAreTheStoredRows) {
    std::string text;
    kestrune::presets::write_fx_section(text, kp::init_fx_settings());
    std::vector<std::string> written;
    for (const auto& [key, value] : key_values(text)) written.push_back(key);
    EXPECT_EQ(written, stored_keys_in_text_order());
    EXPECT_EQ(stored_keys_in_text_order().size(), kp::kFxValueEditCount);

    // Each float alone moved in the text comes back in its own field only.
    const auto fx = fresh();
    for (const Row& r : table_rows()) {
        if (!r.float_setting || r.row == RowKind::On) continue;
        FxSettings s = kp::init_fx_settings();
        const auto& f = dynamic_cast<const kp::FloatParam&>(r.param(*fx));
        s.*r.float_setting = f.range().unnormalize(0.75f);
        std::string t;
        kestrune::presets::write_fx_section(t, s);
        kestrune::presets::PresetMap map;
        for (const auto& [key, value] : key_values(t)) map[key] = value;
        const auto read = kestrune::presets::read_fx_section(map);
        ASSERT_TRUE(read) << what(r) << ": " << read.error;
        EXPECT_EQ(*read.value, s) << what(r);
    }
}

// What hosts and saved sounds hold on to: each group's ids in host order and each float
// destination's number. A new parameter joins its group at the end; a new destination takes the
// next number; nothing here is reordered.
TEST(FxTables, HostOrderAndDestinationNumbersStayAsSaved) {
    struct Case {
        FxKind kind;
        std::string_view members;  // in host order
    } cases[] = {
        {FxKind::Filter, "on mode cutoff res mix"},
        {FxKind::Distortion, "on drive tone mix shape bias lcut pres xover keep"},
        {FxKind::Chorus, "on rate sync depth delay mix voices spread shape phase tone drift"},
        {FxKind::Flanger, "on rate sync depth delay fb mix shape phase damp"},
        {FxKind::Delay, "on type sync time fb lcut hcut mix"},
        {FxKind::Reverb, "on type size damp width mix pre"},
        {FxKind::EQ, "on lcut lfreq lgain mfreq mgain mq hfreq hgain hcut mix"},
        {FxKind::Rotary, "on speed brake dist spread bal mix"},
    };
    auto fx = fresh();
    const bridge::params::ParamList tree = fx->list_parameters();
    for (const Case& c : cases) {
        const auto k = static_cast<std::size_t>(c.kind);
        std::string listed;
        for (const auto& e : tree) {
            if (e.group != kp::kFxGroupNames[k]) continue;
            if (!listed.empty()) listed += ' ';
            listed += e.id.substr(kp::kFxGroupPrefixes[k].size());
        }
        EXPECT_EQ(listed, c.members) << kp::fx_kind_name(c.kind);
    }
    const std::string_view destinations[] = {
        "none",
        "fx_rotary_speed",
        "fx_rotary_brake",
        "fx_filter_cutoff",
        "fx_filter_resonance",
        "fx_filter_mix",
        "fx_dist_drive",
        "fx_dist_tone",
        "fx_dist_mix",
        "fx_chorus_rate",
        "fx_chorus_depth",
        "fx_chorus_mix",
        "fx_flanger_rate",
        "fx_flanger_depth",
        "fx_flanger_feedback",
        "fx_flanger_mix",
        "fx_delay_time",
        "fx_delay_feedback",
        "fx_delay_mix",
        "fx_reverb_size",
        "fx_reverb_damp",
        "fx_reverb_mix",
        "fx_eq_low_gain",
        "fx_eq_mid_freq",
        "fx_eq_mid_gain",
        "fx_eq_high_gain",
    };
    ASSERT_GE(kp::kModDestinations.size(), std::size(destinations));
    for (std::size_t d = 0; d < std::size(destinations); ++d)
        EXPECT_EQ(kp::kModDestinations[d].id, destinations[d]) << d;
}
