// Saved state through IComponent::getState/setState: a round trip into a fresh instance, and
// documents that must be refused or partly skipped without harm.
#include <cmath>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/core/saved_state.hpp"
#include "hosts/vst3_fixture.hpp"

namespace quorle::test {
namespace {

using namespace Steinberg;
using namespace Steinberg::Vst;
using bridge::core::param_hash;

// The saved document must hold exactly this many entries under "params", and values() compares
// only this many from the front of the controller's list.
constexpr std::size_t kStateParams = 141;

using Vst3State = Vst3Test;

// Reads the normalized values in the controller's own order, so two instances can be compared
// index by index. A shorter list gives a shorter vector instead of a read past its end.
std::vector<double> values(Vst3Instance& p) {
    std::vector<double> out;
    const auto infos = p.parameters();
    for (std::size_t i = 0; i < kStateParams && i < infos.size(); ++i)
        out.push_back(p.controller()->getParamNormalized(infos[i].id));
    return out;
}

TEST_F(Vst3State, RoundTripsIntoAFreshInstanceWithoutTheMidiProxies) {
    auto a = make();
    ASSERT_NE(a, nullptr);
    const std::pair<const char*, double> edits[] = {
        {"preset", 0.5}, {"pos_4", 1.0}, {"tuning", 0.8}, {"fx_dist_on", 1.0}, {"mod_amt_2", 0.3}, {"pedal_hold", 1.0},
    };
    // The controller knows parameters by number, so each string id goes through param_hash first.
    for (const auto& [id, v] : edits)
        ASSERT_EQ(a->controller()->setParamNormalized(param_hash(id), v), kResultOk) << id;
    // The sustain proxy's id is asked for through IMidiMapping. Setting it to 1.0 gives the proxy
    // a value that would show if it reached the saved state.
    ParamID sustain = 0;
    auto* mapping = a->query<IMidiMapping>();
    ASSERT_NE(mapping, nullptr);
    ASSERT_EQ(mapping->getMidiControllerAssignment(0, 0, kCtrlSustainOnOff, sustain), kResultTrue);
    ASSERT_EQ(a->controller()->setParamNormalized(sustain, 1.0), kResultOk);

    const auto saved = a->get_state();
    ASSERT_TRUE(saved.has_value());
    const auto doc = nlohmann::json::parse(*saved);  // the bytes are the JSON alone
    ASSERT_TRUE(doc.contains("params"));
    EXPECT_EQ(doc["params"].size(), kStateParams);
    for (const auto& [key, _] : doc["params"].items())
        EXPECT_NE(param_hash(key), sustain) << "a proxy leaked into the state";

    auto b = make();
    ASSERT_NE(b, nullptr);
    // Hosts hand out streams that return a few bytes per read.
    ASSERT_EQ(b->set_state(*saved, 7), kResultOk);
    const auto va = values(*a), vb = values(*b);
    ASSERT_EQ(va.size(), vb.size());
    // The comparison has a tolerance because values are saved in plain typed form, such as f32,
    // and converted back to normalized doubles.
    for (std::size_t i = 0; i < va.size(); ++i) EXPECT_NEAR(va[i], vb[i], 1e-6) << "parameter " << i + 1;
    // The first instance had this proxy at 1.0, so 0.0 here shows that the value did not travel
    // with the state.
    EXPECT_EQ(b->controller()->getParamNormalized(sustain), 0.0);

    // The controller side of the same object has no state of its own and takes any.
    {
        Vst3MemoryStream empty;
        EXPECT_EQ(b->controller()->setComponentState(&empty), kResultOk);
        EXPECT_EQ(b->controller()->setState(&empty), kResultOk);
        EXPECT_EQ(values(*b), vb);
    }
}

TEST_F(Vst3State, BadDocumentsAreRefusedOrSkippedWithoutHarm) {
    auto p = make();
    ASSERT_NE(p, nullptr);
    const auto good = p->get_state();
    ASSERT_TRUE(good.has_value());

    std::string garbage(3u << 20, '\0');
    // A fixed multiplicative pattern, so each run feeds the same bytes: index 0 gives 0x00 and
    // index 1 gives 0xBB.
    for (std::size_t i = 0; i < garbage.size(); ++i) garbage[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string oversized = "{\"params\":{},\"fields\":{},\"pad\":\"";
    // The padding alone is as long as the limit, so the wrapper around it takes a well-formed
    // document over it.
    oversized.append(bridge::core::kMaxStateBytes, 'x');
    oversized += "\"}";

    struct Case {
        const char* name;
        std::string bytes;
        bool may_accept;  // a valid document whose bad entries are skipped
    };
    const Case cases[] = {
        {"empty", "", false},
        {"truncated", good->substr(0, good->size() / 2), false},
        {"garbage megabytes", garbage, false},
        {"oversized", oversized, false},
        {"not an object", "[1,2,3]", false},
        {"NaN literal", R"({"version":"0.1.0","params":{"tuning":{"f32":NaN}},"fields":{}})", false},
        {"unknown ids and wrong tags",
         R"({"version":"0.1.0","params":{"nope":{"f32":1},"tuning":{"bool":true},"preset":{"string":"??"},"gain":{"f32":"loud"}},"fields":{}})",
         true},
        {"out of range and huge numbers",
         R"({"version":"0.1.0","params":{"tuning":{"f32":1e300},"pos_1":{"i32":-99999},"click":{"f32":-1e39}},"fields":{}})",
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Taken anew for each case, since a refusal must leave exactly the values that were there
        // before the call.
        const auto before = values(*p);
        const auto r = p->set_state(c.bytes);
        if (!c.may_accept) {
            EXPECT_EQ(r, kResultFalse);
            EXPECT_EQ(values(*p), before) << "a refused state changed values";
        } else {
            // Either result passes here; what matters is that the values checked below remain
            // finite and within 0 to 1.
            EXPECT_TRUE(r == kResultOk || r == kResultFalse);
        }
        for (double v : values(*p)) {
            EXPECT_TRUE(std::isfinite(v));
            EXPECT_GE(v, 0.0);
            EXPECT_LE(v, 1.0);
        }
        // An accepted case may have moved parameters, so this also puts the instance back to the
        // known values before the next one.
        ASSERT_EQ(p->set_state(*good), kResultOk);  // the instance still takes a good state
    }
    EXPECT_NE(p->component()->setState(nullptr), kResultOk);
    EXPECT_NE(p->component()->getState(nullptr), kResultOk);
}

}  // namespace
}  // namespace quorle::test
