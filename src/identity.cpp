/*
 * Gathers the constants of quorle::identity, a feature list, a note port name and a channel count
 * into the one PluginIdentity that bridge::core asks for.
 */
#include "src/identity.hpp"

#include "bridge/core/plugin.hpp"

namespace bridge::core {

const PluginIdentity& plugin_identity() {
    using namespace quorle::identity;
    // Built on the first call and kept afterwards, so the returned reference stays valid.
    static const PluginIdentity id{
        .name = kName,
        .vendor = kVendor,
        .version = kVersion,
        .url = kUrl,
        .email = kEmail,
        .clap_id = kClapId,
        .clap_description = kClapDescription,
        .clap_features = {"instrument", "synthesizer", "stereo"},
        .vst3_class_id = kVst3ClassId,
        .vst3_category = kVst3Category,
        .vst3_subcategories = kVst3Subcategories,
        .note_port_name = "Note Input",
        .output_channels = 2,
    };
    return id;
}

}  // namespace bridge::core
