// The built Quorle.clap seen through the in-repo CLAP host: entry, factory, identity, ports,
// the small extensions, processing and latency reporting.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "bridge/core/param_map.hpp"
#include "hosts/clap_fixture.hpp"

namespace {

using namespace quorle::test;
using namespace quorle::clap;
using bridge::core::param_hash;

// Drives the built plug-in through its C interface and checks what a host would observe, from the
// library entry down to rendered samples. Tests take the entry, factory and descriptors from
// lib(), and a test that needs a plug-in creates its own ClapInstance, so no note or parameter
// carries over between tests. Tests that render activate the instance, start processing, pass
// events to process() and judge the returned block with all_finite and peak. Calls the plug-in
// makes back into the host are counted in record(), which is how track-info queries, restart
// requests and latency reports are verified.
class ClapPluginTest : public ClapLibraryTest {
protected:
};

// Far below a played note, above the tonewheel leakage that Vintage adds.
constexpr float kLeakageCeiling = 1e-3f;

TEST_F(ClapPluginTest, EntryAndFactoryAnswerOnlyTheirIds) {
    const auto& e = lib().entry();
    EXPECT_EQ(e.clap_version.major, 1u);
    EXPECT_EQ(e.clap_version.minor, 2u);
    EXPECT_EQ(e.clap_version.revision, 2u);
    // init runs once per process; further calls must still succeed.
    EXPECT_TRUE(e.init(lib().path().c_str()));
    // Balances the extra init above. The lookups that follow run after this deinit, so the library
    // must still be usable once the pair has completed.
    e.deinit();

    EXPECT_NE(lib().get_factory("clap.plugin-factory"), nullptr);
    // The near misses rule out prefix matching in both directions: "clap.plugin-factory-x" would
    // pass a comparison that stops at the end of the real id, and "clap.plugin-factor" one that
    // stops at the end of the requested id.
    for (const char* other : {"clap.preset-discovery-factory/2", "clap.plugin-factory-x", "clap.plugin-factor", ""}) {
        EXPECT_EQ(lib().get_factory(other), nullptr) << other;
    }
    EXPECT_EQ(lib().get_factory(nullptr), nullptr);

    const auto* factory = lib().plugin_factory();
    ASSERT_NE(factory, nullptr);
    // Index 1 is one past the end, as the factory holds a single descriptor at index 0.
    EXPECT_EQ(factory->get_plugin_descriptor(factory, 1), nullptr);
    EXPECT_EQ(ClapInstance::create(lib(), "com.brenholt.quorle2"), nullptr);
    EXPECT_EQ(ClapInstance::create(lib(), "com.brenholt"), nullptr);
    // The id is the correct one here, so the null host alone must cause the refusal. The creation
    // below uses the same id with a host and has to succeed.
    EXPECT_EQ(factory->create_plugin(factory, nullptr, "com.brenholt.quorle"), nullptr);
    auto ok = ClapInstance::create(lib(), "com.brenholt.quorle");
    EXPECT_NE(ok, nullptr);
}

TEST_F(ClapPluginTest, DescriptorCarriesTheIdentity) {
    const auto descriptors = lib().descriptors();
    ASSERT_EQ(descriptors.size(), 1u);
    const auto& d = *descriptors[0];
    EXPECT_EQ(d.clap_version.major, 1u);
    EXPECT_STREQ(d.id, "com.brenholt.quorle");
    EXPECT_STREQ(d.name, "Quorle");
    EXPECT_STREQ(d.vendor, "Brenholt");
    EXPECT_STREQ(d.version, "0.1.0");
    ASSERT_NE(d.url, nullptr);
    EXPECT_GT(std::strlen(d.url), 0u);
    ASSERT_NE(d.manual_url, nullptr);
    EXPECT_STREQ(d.manual_url, d.url);
    // Null passes at this point, but EveryStringHandedToTheHostIsValid refuses a null support_url,
    // so switching the field to null would still fail there.
    EXPECT_TRUE(d.support_url == nullptr || d.support_url[0] == '\0');
    ASSERT_NE(d.description, nullptr);
    EXPECT_GT(std::strlen(d.description), 0u);

    std::vector<std::string> features;
    // The feature list is an array of pointers ended by a null pointer. Testing f first turns a
    // missing list into an empty vector, which fails the comparison below instead of crashing.
    for (auto f = d.features; f && *f; ++f) features.emplace_back(*f);
    // Vector equality makes both the order and the number of features part of the contract, so
    // adding or reordering one requires a change here.
    EXPECT_EQ(features, (std::vector<std::string>{"instrument", "synthesizer", "stereo"}));

    // The instance's own descriptor is the factory's.
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    EXPECT_STREQ(plugin->plugin()->desc->id, d.id);
}

TEST_F(ClapPluginTest, PortsAreOneStereoOutputAndOneNoteInput) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    const auto* p = plugin->plugin();

    const auto* audio = plugin->extension<clap_plugin_audio_ports>(kClapExtAudioPorts);
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->count(p, true), 0u);
    ASSERT_EQ(audio->count(p, false), 1u);
    clap_audio_port_info port{};
    ASSERT_TRUE(audio->get(p, 0, false, &port));
    EXPECT_STREQ(port.name, "Output");
    EXPECT_EQ(port.channel_count, 2u);
    EXPECT_STREQ(port.port_type, kClapPortStereo);
    EXPECT_TRUE(port.flags & kClapAudioPortIsMain);
    // With no input port there is nothing to process in place with, so the pair must be the
    // invalid id and not a port id such as 0.
    EXPECT_EQ(port.in_place_pair, kClapInvalidId);
    // Each of the three refusals changes one argument of the accepted call: the direction, then
    // the index, then the destination pointer.
    EXPECT_FALSE(audio->get(p, 0, true, &port));
    EXPECT_FALSE(audio->get(p, 1, false, &port));
    EXPECT_FALSE(audio->get(p, 0, false, nullptr));

    const auto* config = plugin->extension<clap_plugin_audio_ports_config>(kClapExtAudioPortsConfig);
    ASSERT_NE(config, nullptr);
    ASSERT_EQ(config->count(p), 1u);
    clap_audio_ports_config c{};
    ASSERT_TRUE(config->get(p, 0, &c));
    EXPECT_EQ(c.input_port_count, 0u);
    EXPECT_EQ(c.output_port_count, 1u);
    EXPECT_FALSE(c.has_main_input);
    EXPECT_TRUE(c.has_main_output);
    EXPECT_EQ(c.main_output_channel_count, 2u);
    EXPECT_STREQ(c.main_output_port_type, kClapPortStereo);
    EXPECT_FALSE(config->get(p, 1, &c));
    // Selection goes by the configuration's id, not by its index. The record was also passed to
    // the refused get just above, so c.id is still that of configuration 0 only if a refused call
    // leaves it alone.
    EXPECT_TRUE(config->select(p, c.id));
    EXPECT_FALSE(config->select(p, c.id + 1));

    const auto* notes = plugin->extension<clap_plugin_note_ports>(kClapExtNotePorts);
    ASSERT_NE(notes, nullptr);
    EXPECT_EQ(notes->count(p, false), 0u);
    ASSERT_EQ(notes->count(p, true), 1u);
    clap_note_port_info n{};
    ASSERT_TRUE(notes->get(p, 0, true, &n));
    EXPECT_STREQ(n.name, "Note Input");
    // Both dialects must be declared because NotesFromClapAndMidiSound sends notes either way; the
    // preferred one tells the host which to choose when it can produce both.
    EXPECT_EQ(n.supported_dialects, kClapNoteDialectClap | kClapNoteDialectMidi);
    EXPECT_EQ(n.preferred_dialect, kClapNoteDialectClap);
    EXPECT_FALSE(notes->get(p, 0, false, &n));
}

// Every text Quorle hands a host through CLAP is a valid, terminated string, even where the
// field has no meaning (a port type of an absent input): inspectors and hosts read them all.
// The records are filled with garbage first, so a field left unwritten shows.
TEST_F(ClapPluginTest, EveryStringHandedToTheHostIsValid) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    const auto* p = plugin->plugin();
    // The search is bounded by the field's size, so text without a terminator gives false, where
    // strlen would read on past the array.
    auto terminated = [](const char* text, std::size_t capacity) {
        return std::memchr(text, '\0', capacity) != nullptr;
    };
    // 0xA5 is not zero, so a character array left untouched contains no terminator and fails the
    // check. The record is taken by reference, which makes sizeof cover the whole structure.
    auto garbage = [](auto& record) { std::memset(static_cast<void*>(&record), 0xA5, sizeof(record)); };

    // Here at() throws on an empty list, so a missing descriptor is reported as a test failure and
    // not as an invalid read.
    const auto& d = *lib().descriptors().at(0);
    for (const char* text : {d.id, d.name, d.vendor, d.url, d.manual_url, d.support_url, d.version, d.description}) {
        EXPECT_NE(text, nullptr);
    }
    ASSERT_NE(d.features, nullptr);
    std::size_t features = 0;
    while (d.features[features]) ++features;
    EXPECT_GE(features, 1u);

    const auto* audio = plugin->extension<clap_plugin_audio_ports>(kClapExtAudioPorts);
    ASSERT_NE(audio, nullptr);
    // Both directions are walked by their reported count. There are no audio inputs, so that pass
    // does nothing, but an input port added later would be checked without touching this loop.
    for (bool is_input : {true, false}) {
        for (std::uint32_t i = 0; i < audio->count(p, is_input); ++i) {
            clap_audio_port_info port;
            garbage(port);
            ASSERT_TRUE(audio->get(p, i, is_input, &port));
            EXPECT_TRUE(terminated(port.name, sizeof(port.name)));
            EXPECT_NE(port.port_type, nullptr);
        }
    }

    const auto* configs = plugin->extension<clap_plugin_audio_ports_config>(kClapExtAudioPortsConfig);
    ASSERT_NE(configs, nullptr);
    for (std::uint32_t i = 0; i < configs->count(p); ++i) {
        clap_audio_ports_config c;
        garbage(c);
        ASSERT_TRUE(configs->get(p, i, &c));
        EXPECT_TRUE(terminated(c.name, sizeof(c.name)));
        ASSERT_NE(c.main_input_port_type, nullptr);
        ASSERT_NE(c.main_output_port_type, nullptr);
        EXPECT_STREQ(c.main_input_port_type, "");  // unspecified: there is no main input
        EXPECT_STREQ(c.main_output_port_type, kClapPortStereo);
    }

    const auto* notes = plugin->extension<clap_plugin_note_ports>(kClapExtNotePorts);
    ASSERT_NE(notes, nullptr);
    for (bool is_input : {true, false}) {
        for (std::uint32_t i = 0; i < notes->count(p, is_input); ++i) {
            clap_note_port_info n;
            garbage(n);
            ASSERT_TRUE(notes->get(p, i, is_input, &n));
            EXPECT_TRUE(terminated(n.name, sizeof(n.name)));
        }
    }

    const auto* params = plugin->extension<clap_plugin_params>(kClapExtParams);
    ASSERT_NE(params, nullptr);
    for (std::uint32_t i = 0; i < params->count(p); ++i) {
        clap_param_info info;
        garbage(info);
        ASSERT_TRUE(params->get_info(p, i, &info));
        EXPECT_TRUE(terminated(info.name, sizeof(info.name))) << i;
        EXPECT_TRUE(terminated(info.module, sizeof(info.module))) << i;
        char text[kClapNameSize];
        std::memset(text, 0xA5, sizeof(text));
        // The default is a value every parameter has, so each one can be asked for its text
        // without knowing its range.
        ASSERT_TRUE(params->value_to_text(p, info.id, info.default_value, text, sizeof(text))) << i;
        EXPECT_TRUE(terminated(text, sizeof(text))) << i;
    }

    const auto* remote = plugin->extension<clap_plugin_remote_controls>(kClapExtRemoteControls);
    ASSERT_NE(remote, nullptr);
    // SmallExtensionsAnswerAsDeclared expects zero pages, so the body runs only once a page is
    // added.
    for (std::uint32_t i = 0; i < remote->count(p); ++i) {
        clap_remote_controls_page page;
        garbage(page);
        ASSERT_TRUE(remote->get(p, i, &page));
        EXPECT_TRUE(terminated(page.section_name, sizeof(page.section_name)));
        EXPECT_TRUE(terminated(page.page_name, sizeof(page.page_name)));
    }

    // The editor is optional in this test: without the extension the block is skipped. The pointer
    // starts as null so that a call which succeeds without setting it is caught.
    if (const auto* gui = plugin->extension<clap_plugin_gui>(kClapExtGui)) {
        const char* api = nullptr;
        bool floating = true;
        ASSERT_TRUE(gui->get_preferred_api(p, &api, &floating));
        ASSERT_NE(api, nullptr);
        EXPECT_STREQ(api, ClapInstance::window_api());
    }
}

TEST_F(ClapPluginTest, SmallExtensionsAnswerAsDeclared) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    const auto* p = plugin->plugin();

    const auto* tail = plugin->extension<clap_plugin_tail>(kClapExtTail);
    ASSERT_NE(tail, nullptr);
    // CLAP reads a tail this large as infinite, so a host must not stop processing merely because
    // the notes have ended.
    EXPECT_EQ(tail->get(p), UINT32_MAX);

    const auto* render = plugin->extension<clap_plugin_render>(kClapExtRender);
    ASSERT_NE(render, nullptr);
    EXPECT_FALSE(render->has_hard_realtime_requirement(p));
    EXPECT_TRUE(render->set(p, kClapRenderOffline));
    EXPECT_TRUE(render->set(p, kClapRenderRealtime));
    // 7 is neither the realtime nor the offline mode, and an unknown mode must be refused, not
    // mapped to one of them.
    EXPECT_FALSE(render->set(p, 7));

    const auto* remote = plugin->extension<clap_plugin_remote_controls>(kClapExtRemoteControls);
    ASSERT_NE(remote, nullptr);
    EXPECT_EQ(remote->count(p), 0u);
    // The compatibility id has to give the very same pointer as the current id, so hosts using
    // either one reach a single implementation.
    EXPECT_EQ(plugin->extension<void>(kClapExtRemoteControlsCompat), remote);

    const auto* track = plugin->extension<clap_plugin_track_info>(kClapExtTrackInfo);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(plugin->extension<void>(kClapExtTrackInfoCompat), track);
    track->changed(p);
    // The count is read straight after changed(), so the query must happen inside that call.
    // Exactly 1 also means that creating the instance made no query of its own.
    EXPECT_EQ(plugin->record().track_info_get.load(), 1);

    const auto* latency = plugin->extension<clap_plugin_latency>(kClapExtLatency);
    ASSERT_NE(latency, nullptr);
    EXPECT_EQ(latency->get(p), 0u);  // the Distortion is off by default

    // "clap.gui" is offered now that Quorle has an editor (ClapGuiTest covers it).
    for (const char* unknown : {"clap.voice-info", "clap.params.draft", ""}) {
        EXPECT_EQ(plugin->extension<void>(unknown), nullptr) << unknown;
    }
    EXPECT_EQ(p->get_extension(p, nullptr), nullptr);
}

// Without a track-info host extension the plug-in must not call into one.
TEST_F(ClapPluginTest, TrackInfoChangedWithoutHostSupportIsHarmless) {
    ClapHostOptions options;
    options.offer_track_info = false;
    auto plugin = ClapInstance::create(lib(), {}, options);
    ASSERT_NE(plugin, nullptr);
    plugin->extension<clap_plugin_track_info>(kClapExtTrackInfo)->changed(plugin->plugin());
    EXPECT_EQ(plugin->record().track_info_get.load(), 0);
}

// One NaN or infinity in any channel fails the block; a block without samples passes.
bool all_finite(const ClapBlock& block) {
    for (const auto& ch : block.out)
        for (float s : ch)
            if (!std::isfinite(s)) return false;
    return true;
}

// Largest absolute sample over all channels, or 0 for an empty block. A NaN is skipped, because
// std::max keeps its first argument when the comparison with NaN is false, so callers assert
// all_finite before relying on the result.
float peak(const ClapBlock& block) {
    float m = 0.0f;
    for (const auto& ch : block.out)
        for (float s : ch) m = std::max(m, std::fabs(s));
    return m;
}

TEST_F(ClapPluginTest, ProcessWithoutEventsRendersFiniteSilence) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(48000.0, 1, 1024));
    ASSERT_TRUE(plugin->start_processing());
    // The sizes run from the smallest to the largest block announced to activate, 1 and 1024
    // frames, with an ordinary one between.
    for (std::uint32_t frames : {1u, 64u, 1024u}) {
        // NaN fill: every sample must be written.
        const auto block = plugin->process(frames, {}, std::nullopt, std::nanf(""));
        EXPECT_EQ(block.status, kClapProcessContinue);
        ASSERT_TRUE(all_finite(block)) << frames;
        // Init has Vintage on: the wheels leak at about -70 dB even with no key down.
        EXPECT_LT(peak(block), kLeakageCeiling) << frames;
    }
    // A zero-length block is legal and changes nothing.
    EXPECT_EQ(plugin->process(0).status, kClapProcessContinue);
}

// Held notes sound, in both dialects, and the output stays finite and clamped.
TEST_F(ClapPluginTest, NotesFromClapAndMidiSound) {
    struct Case {
        const char* name;
        ClapEvents on;
    };
    std::vector<Case> cases;
    cases.push_back({"clap note", ClapEvents().note_on(0, 60, 1.0)});
    cases.push_back({"clap wildcard channel", ClapEvents().note_on(3, 64, 0.7, -1)});
    cases.push_back({"midi note", ClapEvents().midi(0, 0x90, 60, 100)});
    // A velocity of 9.0 lies far above the 0 to 1 range. The note must still sound, and the upper
    // bound below shows that the excess does not push the output past full scale.
    cases.push_back({"out-of-range velocity", ClapEvents().note_on(0, 67, 9.0)});
    for (auto& c : cases) {
        // A fresh instance for each case keeps a held note from the previous one from making a
        // silent case pass.
        auto plugin = ClapInstance::create(lib());
        ASSERT_NE(plugin, nullptr);
        ASSERT_TRUE(plugin->activate(48000.0, 1, 1024));
        ASSERT_TRUE(plugin->start_processing());
        float loudest = 0.0f;
        // The event goes into the first block only and no note-off follows. Twenty blocks of 512
        // frames are about 213 ms at 48 kHz, which leaves the note time to build up.
        for (int i = 0; i < 20; ++i) {
            const auto block = plugin->process(512, i == 0 ? c.on : ClapEvents(), 120.0);
            EXPECT_EQ(block.status, kClapProcessContinue) << c.name;
            ASSERT_TRUE(all_finite(block)) << c.name;
            loudest = std::max(loudest, peak(block));
        }
        EXPECT_GT(loudest, 1e-3f) << c.name;
        EXPECT_LE(loudest, 1.0f) << c.name;
    }
}

// Events the organ cannot use must be ignored, not misread.
TEST_F(ClapPluginTest, UnusableEventsAreIgnored) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    ASSERT_TRUE(plugin->activate(44100.0, 1, 512));
    ASSERT_TRUE(plugin->start_processing());
    ClapEvents ev;
    // Each note here has one thing wrong with it, such as its port, key or channel. All events
    // share one block, so a single one being accepted is enough to lift the peak above the leakage
    // ceiling.
    ev.note_on(0, 60, 1.0, 0, 3)  // another port
        .note_on(0, 200, 1.0)     // no such key
        .note_on(0, 60, 1.0, 42)  // no such channel
        .midi(0, 0x90, 60, 100, 1)
        .note_expression(0, kClapNoteExpressionVolume, 60, 4.0)
        .param_value(0, 12345, 0.5)                // unknown id
        .param_value(0, param_hash("gain"), NAN);  // refused
    const double gain_before = *plugin->param_value(param_hash("gain"));
    float loudest = 0.0f;
    for (int i = 0; i < 10; ++i) {
        const auto block = plugin->process(512, i == 0 ? ev : ClapEvents());
        ASSERT_TRUE(all_finite(block));
        loudest = std::max(loudest, peak(block));
    }
    EXPECT_LT(loudest, kLeakageCeiling);
    // Exact equality is intended. Had the NaN been stored, this would fail too, since NaN compares
    // unequal to everything.
    EXPECT_EQ(*plugin->param_value(param_hash("gain")), gain_before);
}

// Turning the Distortion on gives it latency. The host may hear of it only inside activate:
// an active instance asks for a restart from its main-thread callback, and reports the new
// value when it is activated again, also when the host deactivated it before serving the
// callback. Switching it off reports 0 the same way.
TEST_F(ClapPluginTest, LatencyChangeReachesTheHostInsideActivate) {
    for (const bool callback_before_deactivate : {true, false}) {
        SCOPED_TRACE(callback_before_deactivate ? "callback while active" : "callback while inactive");
        auto plugin = ClapInstance::create(lib());
        ASSERT_NE(plugin, nullptr);
        const auto* latency = plugin->extension<clap_plugin_latency>(kClapExtLatency);
        // Counts the reports expected so far. It lives outside the inner loop because the host's
        // counter accumulates over the instance's life: switching on takes it from 0 to 1,
        // switching off from 1 to 2.
        int reported = 0;
        for (const double distortion : {1.0, 0.0}) {
            ASSERT_TRUE(plugin->activate(48000.0, 1, 256));
            ASSERT_TRUE(plugin->start_processing());
            // Restart requests accumulate as well, so the second pass has to compare against a
            // snapshot and not against a fixed number.
            const int restarts = plugin->record().request_restart.load();
            plugin->process(256, ClapEvents().param_value(0, param_hash("fx_dist_on"), distortion));
            plugin->process(256);
            EXPECT_GE(plugin->record().request_callback.load(), 1);
            if (callback_before_deactivate) {
                plugin->run_main_thread_callbacks();
                EXPECT_EQ(plugin->record().request_restart.load(), restarts + 1);
            }
            plugin->stop_processing();
            plugin->deactivate();
            // Runs in both variants. When the callback was not served while active, this is its
            // first chance, and the instance is already inactive; even then the new latency must
            // wait for the next activate.
            plugin->run_main_thread_callbacks();
            EXPECT_EQ(plugin->record().latency_changed.load(), reported);  // not before the restart
            ASSERT_TRUE(plugin->activate(48000.0, 1, 256));
            EXPECT_EQ(plugin->record().latency_changed.load(), ++reported);
            // 31 samples with the Distortion on, 0 with it off. The value is read after
            // reactivation, when the host has just been told to query it.
            EXPECT_EQ(latency->get(plugin->plugin()), distortion > 0.5 ? 31u : 0u);
            plugin->deactivate();
            // Deactivating must not produce a report of its own. The instance is left inactive,
            // which the activate at the top of the next pass needs.
            EXPECT_EQ(plugin->record().latency_changed.load(), reported);
        }
    }
}

TEST_F(ClapPluginTest, NullArgumentsAreRefused) {
    auto plugin = ClapInstance::create(lib());
    ASSERT_NE(plugin, nullptr);
    const auto* p = plugin->plugin();
    EXPECT_EQ(p->process(p, nullptr), kClapProcessError);
    EXPECT_FALSE(p->init(nullptr));
    EXPECT_EQ(p->get_extension(nullptr, kClapExtParams), nullptr);
    EXPECT_FALSE(p->activate(p, 0.0, 1, 512));
    // NaN needs its own case: a guard written as rate <= 0 is false for NaN and would let it
    // through.
    EXPECT_FALSE(p->activate(p, NAN, 1, 512));

    const auto* params = plugin->extension<clap_plugin_params>(kClapExtParams);
    EXPECT_FALSE(params->get_info(p, 0, nullptr));
    EXPECT_FALSE(params->get_value(p, param_hash("gain"), nullptr));
    EXPECT_FALSE(params->value_to_text(p, param_hash("gain"), 0.5, nullptr, 10));
    char small[1];
    // The buffer is valid but has no capacity, so not even a terminator may be written and the
    // call must fail.
    EXPECT_FALSE(params->value_to_text(p, param_hash("gain"), 0.5, small, 0));
    EXPECT_FALSE(params->text_to_value(p, param_hash("gain"), nullptr, nullptr));
    // flush returns nothing, so the check is simply that null event lists on both sides do not
    // crash it.
    params->flush(p, nullptr, nullptr);

    const auto* state = plugin->extension<clap_plugin_state>(kClapExtState);
    EXPECT_FALSE(state->save(p, nullptr));
    EXPECT_FALSE(state->load(p, nullptr));

    // Processing with no output buffer is an error, not a crash.
    ASSERT_TRUE(plugin->activate());
    clap_process bad{};
    // Asking for 64 frames sets this apart from the legal zero-length block: there are samples to
    // write, and the zeroed structure offers no output buffer to hold them.
    bad.frames_count = 64;
    EXPECT_EQ(p->process(p, &bad), kClapProcessError);
}

}  // namespace
