// The parameters a VST3 host sees: the plug-in's host list in order with ids, titles, units
// and flags, then the hidden MIDI proxies; value texts; MIDI controller mapping.
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "hosts/vst3_fixture.hpp"

namespace quorle::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using bridge::core::param_hash;
using bridge::params::ParamKind;

// Length of the host list. The proxies follow it directly, so this is also the index of the first
// proxy.
constexpr std::size_t kParams = 141;
// Controllers that get a proxy on each channel. The plain numbers are MIDI controllers: modulation
// wheel, expression, sustain pedal, all sound off and all notes off. Pressure and pitch bend are
// no MIDI controllers, and VST3 gives them numbers above 127.
constexpr int kProxyControllers[] = {1, 11, 64, 120, 123, kAfterTouch, kPitchBend};
// 16 channels times 7 controllers gives 112 proxies, so the host sees 141 + 112 = 253 parameters.
constexpr std::size_t kProxies = 16 * std::size(kProxyControllers);

using Vst3Params = Vst3Test;

TEST_F(Vst3Params, ShowTheHostListInOrderWithUnitsAndFlags) {
    Expected expected;
    ASSERT_EQ(expected.map.size(), kParams);
    auto p = make();
    ASSERT_NE(p, nullptr);
    const auto infos = p->parameters();
    // Fatal on a mismatch, because the loop below indexes the list without a further check.
    ASSERT_EQ(infos.size(), kParams + kProxies);

    for (std::size_t i = 0; i < kParams; ++i) {
        // Entry i of the map must be parameter i of the host, so a changed order fails here even
        // when the set of parameters is the same.
        const auto& e = expected.map.entries()[i];
        const auto& param = *e.param.param;
        const auto& info = infos[i];
        SCOPED_TRACE(e.id);
        // The host's id is a hash of the text id. Hosts keep automation under this number, so
        // renaming a text id would cut existing projects off from the parameter.
        EXPECT_EQ(info.id, param_hash(e.id));
        EXPECT_EQ(vst3_to_utf8(info.title), param.name());
        EXPECT_EQ(vst3_to_utf8(info.units), param.unit());
        EXPECT_EQ(p->unit_path(info.unitId), e.group);
        // In VST3 a step count of 0 means continuous, so floats must report 0 whatever their own
        // step count says. For the other kinds it is the number of states minus one.
        EXPECT_EQ(info.stepCount, e.param.kind == ParamKind::Float ? 0 : param.step_count());
        EXPECT_NEAR(info.defaultNormalizedValue, param.default_normalized(), 1e-6);
        // One flag decides three: a hidden parameter is also read-only and can't be automated. A
        // visible one can be automated unless it opts out, as "split" does.
        const bool hidden = param.flags().hidden;
        EXPECT_EQ((info.flags & ParameterInfo::kIsHidden) != 0, hidden);
        EXPECT_EQ((info.flags & ParameterInfo::kIsReadOnly) != 0, hidden);
        EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, !hidden && !param.flags().non_automatable);
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, e.param.kind == ParamKind::Enum);
    }
}

// The test above compares the plug-in with the parameter map, so a change to the map itself would
// pass it. The literal positions, titles and paths here pin the map's contents as well.
TEST_F(Vst3Params, SpotChecks) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    const auto infos = p->parameters();
    ASSERT_GE(infos.size(), kParams);
    struct Case {
        const char* id;
        std::size_t position;  // from 1
        const char* title;     // nullptr: not checked
        const char* unit_path;
        bool list, automatable, hidden;
    };
    const Case cases[] = {
        {"preset", 1, "Preset", "", true, false, false},
        {"pos_1", 2, "Upper 16'", "Upper drawbars 1", false, true, false},
        {"pos_2", 3, "Upper 5\u2153'", "Upper drawbars 2", false, true, false},  // non-ASCII title
        {"lower_1", 13, nullptr, "Lower drawbars 1", false, true, false},
        {"split", 30, "Split", "", false, false, false},
        {"fx_filter_cutoff", 37, nullptr, "Effects/Filter", false, true, false},
        {"fx_kind_3", 107, nullptr, "Effects/FX order 3", false, false, true},
        {"fx_x_2", 115, nullptr, "Effects/FX pad 2", false, false, true},
        {"mod_amt_1", 131, nullptr, "Mod matrix/Mod slot 1", false, true, false},
        {"pedal_hold", 141, "Pedal Holds Notes", "", false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // Positions count from 1, so "pedal_hold" at 141 is infos[140], the last entry before the
        // proxies.
        const auto& info = infos[c.position - 1];
        EXPECT_EQ(info.id, param_hash(c.id));
        if (c.title) {
            EXPECT_EQ(vst3_to_utf8(info.title), c.title);
        }
        EXPECT_EQ(p->unit_path(info.unitId), c.unit_path);
        EXPECT_EQ((info.flags & ParameterInfo::kIsList) != 0, c.list);
        EXPECT_EQ((info.flags & ParameterInfo::kCanAutomate) != 0, c.automatable);
        EXPECT_EQ((info.flags & ParameterInfo::kIsHidden) != 0, c.hidden);
    }
    // "Effects/Filter" is a unit "Filter" whose parent is the unit "Effects" under the root.
    const auto units = p->units();
    ASSERT_FALSE(units.empty());
    EXPECT_EQ(units[0].id, kRootUnitId);
    EXPECT_EQ(units[0].parentUnitId, kNoParentUnitId);
    std::set<UnitID> ids;
    // All ids are gathered before any parent is looked up, so a unit may be listed ahead of its
    // parent. An insert that adds nothing means the id was already taken.
    for (const auto& u : units) EXPECT_TRUE(ids.insert(u.id).second) << "unit id repeats: " << u.id;
    for (const auto& u : units)
        if (u.id != kRootUnitId) {
            // The root is left out because its parent is kNoParentUnitId, which names no unit.
            EXPECT_TRUE(ids.count(u.parentUnitId)) << vst3_to_utf8(u.name);
        }
}

TEST_F(Vst3Params, MidiProxiesAreHiddenDistinctAndMapped) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    const auto infos = p->parameters();
    ASSERT_EQ(infos.size(), kParams + kProxies);
    std::set<ParamID> ordinary, proxies;
    for (std::size_t i = 0; i < kParams; ++i) ordinary.insert(infos[i].id);
    for (std::size_t i = kParams; i < infos.size(); ++i) {
        const auto& info = infos[i];
        // Compares the whole flag word instead of single bits, so any extra flag, such as
        // kCanAutomate, fails too.
        EXPECT_EQ(info.flags, ParameterInfo::kIsHidden | ParameterInfo::kIsReadOnly) << i;
        EXPECT_EQ(info.id & 0x80000000u, 0u) << "ids with bit 31 belong to hosts";
        EXPECT_EQ(ordinary.count(info.id), 0u) << "proxy collides with a parameter";
        EXPECT_TRUE(proxies.insert(info.id).second) << "proxy id repeats";
    }

    auto* mapping = p->query<IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    std::set<ParamID> mapped;
    for (int16 channel = 0; channel < 16; ++channel) {
        for (int cc : kProxyControllers) {
            ParamID id = 0;
            ASSERT_EQ(mapping->getMidiControllerAssignment(0, channel, static_cast<CtrlNumber>(cc), id), kResultTrue)
                << "channel " << channel << " controller " << cc;
            EXPECT_TRUE(proxies.count(id));
            mapped.insert(id);
        }
    }
    // Also proves that no two assignments share a proxy: 112 lookups that gave a repeated id would
    // leave fewer than 112 in this set.
    EXPECT_EQ(mapped, proxies);  // one proxy per channel and controller, nothing else

    struct Unmapped {
        int32 bus;
        int16 channel;
        CtrlNumber cc;
    };
    // Each row is off in one respect: a controller without a proxy (volume, program change), a
    // second bus, or a channel just outside 0 to 15.
    for (const auto& u :
         {Unmapped{0, 0, kCtrlVolume}, Unmapped{1, 0, kCtrlSustainOnOff}, Unmapped{0, 16, kCtrlSustainOnOff},
          Unmapped{0, -1, kCtrlModWheel}, Unmapped{0, 0, kCtrlProgramChange}}) {
        ParamID id = 12345;
        EXPECT_EQ(mapping->getMidiControllerAssignment(u.bus, u.channel, u.cc, id), kResultFalse)
            << "bus " << u.bus << " channel " << u.channel << " controller " << u.cc;
    }
}

TEST_F(Vst3Params, ValueTextsBothWays) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    struct Case {
        const char* id;
        double normalized;
        const char* text;
        bool reads_back;
    };
    // The fractions are step numbers over the step count. For "split", 12/13 is step 12 and reads
    // C3, and 1.0 is step 13, a semitone higher. For "lower_ch", step 0 is Off and 1/16 is channel
    // 1. Tuning runs from 415 over 51 Hz, so 25/51 gives 415 + 25 = 440.
    const Case cases[] = {
        {"split", 12.0 / 13.0, "C3", true}, {"split", 1.0, "C#3", true},
        {"lsplit", 0.0, "Off", true},       {"lsplit", 0.5, "C4", true},
        {"lower_ch", 0.0, "Off", true},     {"lower_ch", 1.0 / 16.0, "Ch 1", true},
        {"lower_ch", 1.0, "Ch 16", true},   {"tuning", 25.0 / 51.0, "440.0", true},
        {"tuning", 0.0, "415.0", true},     {"pos_1", 0.5, "4", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.id) + " " + c.text);
        const auto id = param_hash(c.id);
        // The fallback equals none of the expected texts, so a missing text shows up as a plain
        // mismatch.
        EXPECT_EQ(p->text(id, c.normalized).value_or("<none>"), c.text);
        if (c.reads_back) {
            // The fallback of -1 lies outside the normalized range, so a text that can't be read
            // can't pass as close to the expected value.
            EXPECT_NEAR(p->value_of_text(id, c.text).value_or(-1.0), c.normalized, 1e-4);
        }
    }
    // The unit travels in ParameterInfo::units, beside the value text.
    EXPECT_EQ(vst3_to_utf8(p->parameter(param_hash("tuning"))->units), " Hz");
    // Gain's default is unity, shown in decibels.
    const auto gain = p->parameter(param_hash("gain"));
    ASSERT_TRUE(gain.has_value());
    // Unity gain is 0 dB, because 20 * log10(1) = 0.
    EXPECT_EQ(p->text(gain->id, gain->defaultNormalizedValue).value_or("<none>"), "0.00");

    // Every other visible parameter's default text reads back to the same text.
    const std::set<ParamID> display_only{param_hash("split"), param_hash("lsplit"), param_hash("lower_ch"),
                                         param_hash("pedal_ch")};
    for (const auto& info : p->parameters()) {
        // Proxies are hidden as well, so this also drops everything after the host list.
        if ((info.flags & ParameterInfo::kIsHidden) || display_only.count(info.id)) continue;
        const auto text = p->text(info.id, info.defaultNormalizedValue);
        ASSERT_TRUE(text.has_value()) << vst3_to_utf8(info.title);
        const auto back = p->value_of_text(info.id, *text);
        ASSERT_TRUE(back.has_value()) << vst3_to_utf8(info.title) << " '" << *text << "'";
        // Compares texts, not values. A text is rounded, so the value read from it may differ
        // slightly from the default, but it must print the same again.
        EXPECT_EQ(p->text(info.id, *back), text) << vst3_to_utf8(info.title);
    }
}

TEST_F(Vst3Params, ValuesPlainValuesAndRefusals) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    auto* c = p->controller();
    const auto tuning = param_hash("tuning");
    EXPECT_NEAR(c->normalizedParamToPlain(tuning, 0.0), 415.0, 1e-3);
    EXPECT_NEAR(c->normalizedParamToPlain(tuning, 1.0), 466.0, 1e-3);
    // The inverse of the mapping above: (440 - 415) / 51 = 25/51, about 0.49.
    EXPECT_NEAR(c->plainParamToNormalized(tuning, 440.0), 25.0 / 51.0, 1e-5);

    // This 0.25 is also the baseline for the refusals further down, which must leave it in place.
    EXPECT_EQ(c->setParamNormalized(tuning, 0.25), kResultOk);
    EXPECT_NEAR(c->getParamNormalized(tuning), 0.25, 1e-6);
    // Stepped values snap to a step.
    const auto split = param_hash("split");
    // The sum is 3.5/13, halfway between steps 3 and 4. The check accepts either neighbour and
    // only requires that the stored value times 13 is a whole number.
    EXPECT_EQ(c->setParamNormalized(split, 0.5 / 13.0 + 3.0 / 13.0), kResultOk);
    const double s = c->getParamNormalized(split) * 13.0;
    EXPECT_NEAR(s, std::round(s), 1e-5);

    // Non-finite values and unknown ids change nothing.
    EXPECT_NE(c->setParamNormalized(tuning, std::nan("")), kResultOk);
    EXPECT_NE(c->setParamNormalized(tuning, INFINITY), kResultOk);
    // An error code alone would not show that the value was left alone, so the stored value is
    // read back.
    EXPECT_NEAR(c->getParamNormalized(tuning), 0.25, 1e-6);
    const ParamID unknown = param_hash("no_such_param");
    EXPECT_NE(c->setParamNormalized(unknown, 0.5), kResultOk);
    String128 text{};
    EXPECT_NE(c->getParamStringByValue(unknown, 0.5, text), kResultOk);
    EXPECT_NE(c->getParamStringByValue(tuning, std::nan(""), text), kResultOk);
    EXPECT_FALSE(p->value_of_text(tuning, "not a number").has_value());
    ParamValue v = 0;
    EXPECT_NE(c->getParamValueByString(tuning, nullptr, v), kResultOk);
    ParameterInfo info{};
    // Valid indices run from 0 to the count minus one, so -1 and the count itself are the nearest
    // ones outside.
    EXPECT_NE(c->getParameterInfo(-1, info), kResultOk);
    EXPECT_NE(c->getParameterInfo(c->getParameterCount(), info), kResultOk);
}

}  // namespace
}  // namespace quorle::test
