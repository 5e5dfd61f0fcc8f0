// The host parameter list: ids, kinds, groups and order are what hosts and saved states key on.
#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "src/params/quorle_params.hpp"

namespace {

using bridge::params::ParamKind;
using quorle::params::params_new;

// Pins the list that params_new() objects report against a literal table and against the parameter
// objects behind it. One test walks list and table in step, so a parameter that is added, moved,
// renamed or regrouped needs the same edit in kExpected. The others check that ids, their 31-bit
// hashes and the objects do not repeat, that chosen ids lead to the right members, and that two
// calls agree. Entries hold raw pointers to parameters, so each test keeps its parameter set alive
// for as long as it reads the list.
constexpr ParamKind F = ParamKind::Float;
constexpr ParamKind I = ParamKind::Int;
constexpr ParamKind B = ParamKind::Bool;
constexpr ParamKind E = ParamKind::Enum;

// One row per list position. The views point at string literals, which lets the whole table be
// constexpr without owning any text.
struct ExpectedEntry {
    std::string_view id;
    ParamKind kind;
    // Empty for a parameter that belongs to no group. Nested groups are written as one path with
    // slashes, as in "Effects/Filter", and repeated elements carry their number in the group name.
    std::string_view group;
};

// Host order as hosts see it.
constexpr ExpectedEntry kExpected[] = {
    {"preset", E, ""},
    {"pos_1", I, "Upper drawbars 1"},
    {"pos_2", I, "Upper drawbars 2"},
    {"pos_3", I, "Upper drawbars 3"},
    {"pos_4", I, "Upper drawbars 4"},
    {"pos_5", I, "Upper drawbars 5"},
    {"pos_6", I, "Upper drawbars 6"},
    {"pos_7", I, "Upper drawbars 7"},
    {"pos_8", I, "Upper drawbars 8"},
    {"pos_9", I, "Upper drawbars 9"},
    {"pedal_1", I, "Pedal drawbars 1"},
    {"pedal_2", I, "Pedal drawbars 2"},
    {"lower_1", I, "Lower drawbars 1"},
    {"lower_2", I, "Lower drawbars 2"},
    {"lower_3", I, "Lower drawbars 3"},
    {"lower_4", I, "Lower drawbars 4"},
    {"lower_5", I, "Lower drawbars 5"},
    {"lower_6", I, "Lower drawbars 6"},
    {"lower_7", I, "Lower drawbars 7"},
    {"lower_8", I, "Lower drawbars 8"},
    {"lower_9", I, "Lower drawbars 9"},
    {"perc_on", B, ""},
    {"perc_third", B, ""},
    {"perc_soft", B, ""},
    {"perc_fast", B, ""},
    {"click", F, ""},
    {"vintage", B, ""},
    {"keycomp", B, ""},
    {"tuning", F, ""},
    {"split", I, ""},
    {"lsplit", I, ""},
    {"lower_ch", I, ""},
    {"pedal_ch", I, ""},
    {"gain", F, ""},
    {"fx_filter_on", B, "Effects/Filter"},
    {"fx_filter_mode", E, "Effects/Filter"},
    {"fx_filter_cutoff", F, "Effects/Filter"},
    {"fx_filter_res", F, "Effects/Filter"},
    {"fx_filter_mix", F, "Effects/Filter"},
    {"fx_dist_on", B, "Effects/Distortion"},
    {"fx_dist_drive", F, "Effects/Distortion"},
    {"fx_dist_tone", F, "Effects/Distortion"},
    {"fx_dist_mix", F, "Effects/Distortion"},
    {"fx_dist_shape", E, "Effects/Distortion"},
    {"fx_dist_bias", F, "Effects/Distortion"},
    {"fx_dist_lcut", F, "Effects/Distortion"},
    {"fx_dist_pres", F, "Effects/Distortion"},
    {"fx_dist_xover", F, "Effects/Distortion"},
    {"fx_dist_keep", F, "Effects/Distortion"},
    {"fx_chorus_on", B, "Effects/Chorus"},
    {"fx_chorus_rate", F, "Effects/Chorus"},
    {"fx_chorus_sync", E, "Effects/Chorus"},
    {"fx_chorus_depth", F, "Effects/Chorus"},
    {"fx_chorus_delay", F, "Effects/Chorus"},
    {"fx_chorus_mix", F, "Effects/Chorus"},
    {"fx_chorus_voices", I, "Effects/Chorus"},
    {"fx_chorus_spread", F, "Effects/Chorus"},
    {"fx_chorus_shape", E, "Effects/Chorus"},
    {"fx_chorus_phase", F, "Effects/Chorus"},
    {"fx_chorus_tone", F, "Effects/Chorus"},
    {"fx_chorus_drift", F, "Effects/Chorus"},
    {"fx_flanger_on", B, "Effects/Flanger"},
    {"fx_flanger_rate", F, "Effects/Flanger"},
    {"fx_flanger_sync", E, "Effects/Flanger"},
    {"fx_flanger_depth", F, "Effects/Flanger"},
    {"fx_flanger_delay", F, "Effects/Flanger"},
    {"fx_flanger_fb", F, "Effects/Flanger"},
    {"fx_flanger_mix", F, "Effects/Flanger"},
    {"fx_flanger_shape", E, "Effects/Flanger"},
    {"fx_flanger_phase", F, "Effects/Flanger"},
    {"fx_flanger_damp", F, "Effects/Flanger"},
    {"fx_delay_on", B, "Effects/Delay"},
    {"fx_delay_type", E, "Effects/Delay"},
    {"fx_delay_sync", E, "Effects/Delay"},
    {"fx_delay_time", F, "Effects/Delay"},
    {"fx_delay_fb", F, "Effects/Delay"},
    {"fx_delay_lcut", F, "Effects/Delay"},
    {"fx_delay_hcut", F, "Effects/Delay"},
    {"fx_delay_mix", F, "Effects/Delay"},
    {"fx_reverb_on", B, "Effects/Reverb"},
    {"fx_reverb_type", E, "Effects/Reverb"},
    {"fx_reverb_size", F, "Effects/Reverb"},
    {"fx_reverb_damp", F, "Effects/Reverb"},
    {"fx_reverb_width", F, "Effects/Reverb"},
    {"fx_reverb_mix", F, "Effects/Reverb"},
    {"fx_reverb_pre", F, "Effects/Reverb"},
    {"fx_eq_on", B, "Effects/EQ"},
    {"fx_eq_lcut", F, "Effects/EQ"},
    {"fx_eq_lfreq", F, "Effects/EQ"},
    {"fx_eq_lgain", F, "Effects/EQ"},
    {"fx_eq_mfreq", F, "Effects/EQ"},
    {"fx_eq_mgain", F, "Effects/EQ"},
    {"fx_eq_mq", F, "Effects/EQ"},
    {"fx_eq_hfreq", F, "Effects/EQ"},
    {"fx_eq_hgain", F, "Effects/EQ"},
    {"fx_eq_hcut", F, "Effects/EQ"},
    {"fx_eq_mix", F, "Effects/EQ"},
    {"fx_rotary_on", B, "Effects/Rotary"},
    {"fx_rotary_speed", E, "Effects/Rotary"},
    {"fx_rotary_brake", B, "Effects/Rotary"},
    {"fx_rotary_dist", F, "Effects/Rotary"},
    {"fx_rotary_spread", F, "Effects/Rotary"},
    {"fx_rotary_bal", F, "Effects/Rotary"},
    {"fx_rotary_mix", F, "Effects/Rotary"},
    {"fx_kind_1", I, "Effects/FX order 1"},
    {"fx_kind_2", I, "Effects/FX order 2"},
    {"fx_kind_3", I, "Effects/FX order 3"},
    {"fx_kind_4", I, "Effects/FX order 4"},
    {"fx_kind_5", I, "Effects/FX order 5"},
    {"fx_kind_6", I, "Effects/FX order 6"},
    {"fx_kind_7", I, "Effects/FX order 7"},
    {"fx_kind_8", I, "Effects/FX order 8"},
    {"fx_x_1", I, "Effects/FX pad 1"},
    {"fx_y_1", I, "Effects/FX pad 1"},
    {"fx_x_2", I, "Effects/FX pad 2"},
    {"fx_y_2", I, "Effects/FX pad 2"},
    {"fx_x_3", I, "Effects/FX pad 3"},
    {"fx_y_3", I, "Effects/FX pad 3"},
    {"fx_x_4", I, "Effects/FX pad 4"},
    {"fx_y_4", I, "Effects/FX pad 4"},
    {"fx_x_5", I, "Effects/FX pad 5"},
    {"fx_y_5", I, "Effects/FX pad 5"},
    {"fx_x_6", I, "Effects/FX pad 6"},
    {"fx_y_6", I, "Effects/FX pad 6"},
    {"fx_x_7", I, "Effects/FX pad 7"},
    {"fx_y_7", I, "Effects/FX pad 7"},
    {"fx_x_8", I, "Effects/FX pad 8"},
    {"fx_y_8", I, "Effects/FX pad 8"},
    {"mod_src_1", E, "Mod matrix/Mod slot 1"},
    {"mod_dst_1", E, "Mod matrix/Mod slot 1"},
    {"mod_amt_1", F, "Mod matrix/Mod slot 1"},
    {"mod_via_1", E, "Mod matrix/Mod slot 1"},
    {"mod_flip_1", B, "Mod matrix/Mod slot 1"},
    {"mod_byp_1", B, "Mod matrix/Mod slot 1"},
    {"mod_src_2", E, "Mod matrix/Mod slot 2"},
    {"mod_dst_2", E, "Mod matrix/Mod slot 2"},
    {"mod_amt_2", F, "Mod matrix/Mod slot 2"},
    {"mod_via_2", E, "Mod matrix/Mod slot 2"},
    {"mod_flip_2", B, "Mod matrix/Mod slot 2"},
    {"mod_byp_2", B, "Mod matrix/Mod slot 2"},
    {"pedal_hold", B, ""},
};

// The numeric id hosts see: h = h * 31 + byte (wrapping), bit 31 cleared.
std::uint32_t host_hash(std::string_view id) {
    // Unsigned 32-bit arithmetic wraps by definition, so ids long enough to overflow still give
    // one fixed value.
    std::uint32_t h = 0;
    // Reading bytes as unsigned char keeps values above 127 positive. With a signed char they
    // would be subtracted instead of added, and the result would depend on the platform.
    for (unsigned char c : id) h = h * 31u + c;
    // The mask keeps results within 0 to 2147483647. "preset" reaches 3314868959 before it, which
    // has bit 31 set, and comes out as 1167385311.
    return h & 0x7fffffffu;
}

// Compares by index, so one inserted or missing parameter would shift the rows after it. The size
// check comes first for that reason.
TEST(ParamList, MatchesHostOrderIdsKindsAndGroups) {
    auto params = params_new();
    const auto list = params->list_parameters();
    // Has to stop the test rather than just record a failure, because the loop runs to the list's
    // length and would read past the end of kExpected if the list were longer.
    ASSERT_EQ(list.size(), std::size(kExpected));
    for (std::size_t i = 0; i < list.size(); ++i) {
        // Counted from one, so "position 1" in a failure message is the preset row.
        SCOPED_TRACE("position " + std::to_string(i + 1));
        EXPECT_EQ(list[i].id, kExpected[i].id);
        EXPECT_EQ(list[i].param.kind, kExpected[i].kind);
        EXPECT_EQ(list[i].group, kExpected[i].group);
        // Fatal, since the next check calls through this pointer.
        ASSERT_NE(list[i].param.param, nullptr);
        // The kind exists twice, once in the list entry and once as the object's own answer. Both
        // must agree, or code that picks the parameter's type by the entry's kind would treat it
        // as the wrong one.
        EXPECT_EQ(list[i].param.param->kind(), list[i].param.kind);
    }
}

// A set drops repeated values, so each set being as large as the list means nothing occurred
// twice.
TEST(ParamList, IdsHashesAndParametersAreDistinct) {
    auto params = params_new();
    const auto list = params->list_parameters();
    std::set<std::string> ids;
    // Distinct ids are not enough: two of them could still share a hash, and a host that addresses
    // parameters by number could not tell them apart. A new id that collides fails here.
    std::set<std::uint32_t> hashes;
    std::set<const bridge::params::Param*> objects;
    for (const auto& e : list) {
        ids.insert(e.id);
        hashes.insert(host_hash(e.id));
        // Catches one parameter listed under two different ids, which the id and hash sets would
        // both accept.
        objects.insert(e.param.param);
    }
    EXPECT_EQ(ids.size(), list.size());
    EXPECT_EQ(hashes.size(), list.size());
    EXPECT_EQ(objects.size(), list.size());

    // Literal results fix the formula itself, which the distinctness checks alone would not.
    // "gain" can be followed by hand: 103, then 103 * 31 + 97 = 3290, then 102095, then 3165055.
    EXPECT_EQ(host_hash("preset"), 1167385311u);
    EXPECT_EQ(host_hash("pos_1"), 106854662u);
    EXPECT_EQ(host_hash("gain"), 3165055u);
    EXPECT_EQ(host_hash("pedal_hold"), 1007309924u);
    // No byte is read for an empty id, so the starting value of 0 comes back.
    EXPECT_EQ(host_hash(""), 0u);
}

// Compares addresses, not values, so an entry bound to a neighbouring member fails even if the two
// parameters look alike.
TEST(ParamList, EntriesReferToTheTreeMembers) {
    auto params = params_new();
    const auto list = params->list_parameters();
    // Linear search that returns the first match. The lambda refers to the local list, whose
    // pointers lead into params.
    auto param_of = [&](std::string_view id) -> const bridge::params::Param* {
        for (const auto& e : list) {
            if (e.id == id) return e.param.param;
        }
        // An id that is not in the list gives null, which cannot equal the address of a member, so
        // the case fails instead of being skipped.
        return nullptr;
    };
    // Ids count from one and arrays from zero: "fx_x_2" is pads[1].x and "pos_9" is
    // upper_drawbars[8].pos. Several cases sit at the last element, where an off-by-one in the
    // numbering shows.
    const struct {
        std::string_view id;
        const bridge::params::Param* member;
    } cases[] = {
        {"preset", &params->preset},
        {"pos_1", &params->upper_drawbars[0].pos},
        {"pos_9", &params->upper_drawbars[8].pos},
        {"pedal_2", &params->pedal_drawbars[1].pedal},
        {"lower_3", &params->lower_drawbars[2].lower},
        {"gain", &params->gain},
        {"fx_filter_cutoff", &params->fx.filter.cutoff},
        {"fx_dist_on", &params->fx.dist.on},
        {"fx_delay_time", &params->fx.delay.time},
        {"fx_eq_lcut", &params->fx.eq.lcut},
        {"fx_rotary_brake", &params->fx.rotary.brake},
        {"fx_kind_3", &params->fx.slots[2].kind},
        {"fx_x_2", &params->fx.pads[1].x},
        {"fx_y_8", &params->fx.pads[7].y},
        {"mod_amt_1", &params->mod_matrix.slots[0].amt},
        {"mod_byp_2", &params->mod_matrix.slots[1].byp},
        {"pedal_hold", &params->pedal_hold},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(param_of(c.id), c.member) << c.id;
    }
}

// A caller may ask for the list more than once and expect earlier ids and pointers to still fit.
TEST(ParamList, RepeatedCallsGiveTheSameList) {
    auto params = params_new();
    const auto a = params->list_parameters();
    const auto b = params->list_parameters();
    // Fatal because b is indexed with a's length below.
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].id, b[i].id);
        EXPECT_EQ(a[i].group, b[i].group);
        // Equal pointers mean that the second call describes the same parameter objects and has
        // not created new ones.
        EXPECT_EQ(a[i].param.param, b[i].param.param);
    }
}

}  // namespace
