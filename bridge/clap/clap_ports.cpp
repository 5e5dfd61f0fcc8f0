// The small extensions: audio ports and their one configuration, the note port, latency,
// tail, render mode, track info and (empty) remote controls.
#include <cstdint>
#include <cstring>

#include "bridge/clap/clap_plugin.hpp"
#include "bridge/core/plugin.hpp"

namespace quorle::clap {

namespace {

void copy_name(char (&out)[kClapNameSize], const char* text) {
    std::strncpy(out, text, kClapNameSize - 1);
    out[kClapNameSize - 1] = '\0';
}

std::uint32_t output_channels() {
    return guarded("output_channels", 2u, [] { return bridge::core::plugin_identity().output_channels; });
}

// Never null: hosts read every port type, and CLAP reads "" as unspecified.
const char* port_type_of(std::uint32_t channels) {
    return channels == 2 ? kClapPortStereo : channels == 1 ? kClapPortMono : "";
}

// ---- audio-ports: no input, one main output

std::uint32_t audio_ports_count(const clap_plugin* plugin, bool is_input) {
    if (!ClapPlugin::from(plugin)) return 0;
    return is_input ? 0 : 1;
}

bool audio_ports_get(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_audio_port_info* info) {
    if (!ClapPlugin::from(plugin) || !info || is_input || index != 0) return false;
    std::memset(info, 0, sizeof(*info));
    info->id = 0;
    copy_name(info->name, "Output");
    info->flags = kClapAudioPortIsMain;
    info->channel_count = output_channels();
    info->port_type = port_type_of(info->channel_count);
    info->in_place_pair = kClapInvalidId;
    return true;
}

// ---- audio-ports-config: the same layout as the one selectable configuration

std::uint32_t ports_config_count(const clap_plugin* plugin) { return ClapPlugin::from(plugin) ? 1 : 0; }

bool ports_config_get(const clap_plugin* plugin, std::uint32_t index, clap_audio_ports_config* config) {
    if (!ClapPlugin::from(plugin) || !config || index != 0) return false;
    std::memset(config, 0, sizeof(*config));
    config->id = 0;
    copy_name(config->name, "Stereo");
    config->input_port_count = 0;
    config->output_port_count = 1;
    config->has_main_input = false;
    config->main_input_channel_count = 0;
    config->main_input_port_type = "";  // no main input; a host may still read the text
    config->has_main_output = true;
    config->main_output_channel_count = output_channels();
    config->main_output_port_type = port_type_of(config->main_output_channel_count);
    return true;
}

bool ports_config_select(const clap_plugin* plugin, clap_id id) {
    auto* self = ClapPlugin::from(plugin);
    if (!self) return false;
    // Selecting is only allowed while deactivated; there is one configuration to pick.
    return id == 0 && !self->instance().is_active();
}

// ---- note-ports: one input taking CLAP notes and MIDI

std::uint32_t note_ports_count(const clap_plugin* plugin, bool is_input) {
    if (!ClapPlugin::from(plugin)) return 0;
    return is_input ? 1 : 0;
}

bool note_ports_get(const clap_plugin* plugin, std::uint32_t index, bool is_input, clap_note_port_info* info) {
    if (!ClapPlugin::from(plugin) || !info || !is_input || index != 0) return false;
    return guarded("note_ports.get", false, [&] {
        std::memset(info, 0, sizeof(*info));
        info->id = 0;
        info->supported_dialects = kClapNoteDialectClap | kClapNoteDialectMidi;
        info->preferred_dialect = kClapNoteDialectClap;
        copy_name(info->name, bridge::core::plugin_identity().note_port_name.c_str());
        return true;
    });
}

// ---- latency, tail, render

std::uint32_t latency_get(const clap_plugin* plugin) {
    auto* self = ClapPlugin::from(plugin);
    return self ? self->instance().latency() : 0;
}

// Reverb, delay and the rotary speaker ring on without input: never let the host cut us off.
std::uint32_t tail_get(const clap_plugin* plugin) { return ClapPlugin::from(plugin) ? UINT32_MAX : 0; }

bool render_has_hard_realtime_requirement(const clap_plugin*) { return false; }

bool render_set(const clap_plugin* plugin, clap_plugin_render_mode mode) {
    if (!ClapPlugin::from(plugin)) return false;
    // The organ renders the same in both modes.
    return mode == kClapRenderRealtime || mode == kClapRenderOffline;
}

// ---- track-info: read what the host offers; nothing depends on it yet

void track_info_changed(const clap_plugin* plugin) {
    auto* self = ClapPlugin::from(plugin);
    if (!self) return;
    guarded_void("track_info.changed", [&] {
        const auto* ext = self->host_track_info();
        if (!ext || !ext->get) return;
        clap_track_info info{};
        ext->get(self->host(), &info);
    });
}

// ---- remote-controls: no pages

std::uint32_t remote_controls_count(const clap_plugin*) { return 0; }

bool remote_controls_get(const clap_plugin*, std::uint32_t, clap_remote_controls_page*) { return false; }

}  // namespace

const clap_plugin_audio_ports kAudioPortsExtension{audio_ports_count, audio_ports_get};
const clap_plugin_audio_ports_config kAudioPortsConfigExtension{ports_config_count, ports_config_get,
                                                                ports_config_select};
const clap_plugin_note_ports kNotePortsExtension{note_ports_count, note_ports_get};
const clap_plugin_latency kLatencyExtension{latency_get};
const clap_plugin_tail kTailExtension{tail_get};
const clap_plugin_render kRenderExtension{render_has_hard_realtime_requirement, render_set};
const clap_plugin_track_info kTrackInfoExtension{track_info_changed};
const clap_plugin_remote_controls kRemoteControlsExtension{remote_controls_count, remote_controls_get};

}  // namespace quorle::clap
