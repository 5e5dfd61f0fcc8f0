// The preset-modified mark: the live parameters against a preset's edit list, compared after
// snapping each stored value to its parameter's steps.
#include <gtest/gtest.h>

#include <vector>

#include "pallidor/src/shell/preset_modified.hpp"
#include "src/params/quorle_params.hpp"
#include "src/presets/preset_loading.hpp"

namespace {

using namespace quorle::pallidor::shell;
using bridge::params::BoolParam;
using bridge::params::FloatParam;
using bridge::params::FloatRange;
using bridge::params::IntParam;
using bridge::params::IntRange;
using bridge::params::ParamKind;
using kestrune::params::ParamEdit;

void apply(const std::vector<ParamEdit>& edits) {
    for (const ParamEdit& e : edits) e.param.param->set_normalized(e.normalized);
}

TEST(PresetModified, FollowsTheLiveParametersOfALoadedPreset) {
    const auto params = quorle::params::params_new();
    const auto jazz = kestrune::presets::factory_preset(kestrune::presets::FactoryPreset::Jazz);
    const std::vector<ParamEdit> edits = quorle::presets::preset_edits(jazz, *params, 2);
    EXPECT_TRUE(differs_from_preset(edits));  // still Init

    apply(edits);
    EXPECT_FALSE(differs_from_preset(edits));

    IntParam& third = params->upper_drawbars[2].pos;
    const std::int32_t was = third.value();
    third.set_plain(was == 8 ? 7 : was + 1);
    EXPECT_TRUE(differs_from_preset(edits));
    third.set_plain(was);
    EXPECT_FALSE(differs_from_preset(edits));

    params->gain.set_plain(params->gain.value() * 0.5f);
    EXPECT_TRUE(differs_from_preset(edits));
}

TEST(PresetModified, StoredValuesSnapToSteps) {
    IntParam bar("Drawbar", 5, IntRange{0, 8});  // 5 normalizes to 0.625
    FloatParam mix("Mix", 0.5f, FloatRange::linear(0.0f, 1.0f));
    BoolParam on("On", false);
    struct Case {
        ParamEdit edit;
        bool differs;
    };
    const Case cases[] = {
        {{{ParamKind::Int, &bar}, 0.62f}, false},  // snaps to step 5
        {{{ParamKind::Int, &bar}, 0.55f}, true},   // snaps to step 4
        {{{ParamKind::Float, &mix}, 0.50005f}, false},
        {{{ParamKind::Float, &mix}, 0.5002f}, true},
        {{{ParamKind::Bool, &on}, 0.0f}, false},
        {{{ParamKind::Bool, &on}, 0.3f}, true},  // switches keep the stored value as it is
    };
    for (const Case& c : cases) {
        EXPECT_EQ(differs_from_preset(std::vector<ParamEdit>{c.edit}), c.differs) << c.edit.normalized;
    }
    EXPECT_FALSE(differs_from_preset({}));
    // The first difference decides, wherever it is in the list.
    EXPECT_TRUE(differs_from_preset(std::vector<ParamEdit>{cases[0].edit, cases[2].edit, cases[1].edit}));
}

}  // namespace
