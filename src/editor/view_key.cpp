#include "src/editor/view_key.hpp"

#include <algorithm>

#include "pallidor/src/displays/rotary_display.hpp"
#include "src/editor/editor_program.hpp"
#include "toolkit/core/hasher.hpp"

namespace quorle::editor {

namespace {

namespace bp = bridge::params;

void add_param(toolkit::Hasher& h, const bp::ParamRef& ref) {
    if (!ref.param) return;
    // The exact value, not its normalized form: a skewed range may round two values to one.
    switch (ref.kind) {
        case bp::ParamKind::Float:
            h.add(static_cast<const bp::FloatParam*>(ref.param)->value());
            break;
        case bp::ParamKind::Bool:
            h.add(static_cast<const bp::BoolParam*>(ref.param)->value());
            break;
        case bp::ParamKind::Int:
        case bp::ParamKind::Enum:
            h.add(int(static_cast<const bp::IntParam*>(ref.param)->value()));
            break;
    }
    h.add(ref.param->modulation_offset());
}

// The cells from `first` on (the cells before it are read by their displays as they draw).
void add_channel(toolkit::Hasher& h, const kestrune::osc_buffer::DataChannel* channel, std::size_t first) {
    if (!channel) return h.add(false), void();
    for (std::size_t i = first; i < channel->size(); ++i) h.add(channel->read(i));
}

// The rotor phases: the rotary views read them as they draw.
constexpr std::size_t kRotorPhaseCells =
    std::max(pallidor::displays::kRotaryChannelHorn, pallidor::displays::kRotaryChannelDrum) + 1;

}  // namespace

std::optional<std::uint64_t> view_key(const QuorleGui& s) {
    if (has_pending_deadline(s) || !s.params) return std::nullopt;
    toolkit::Hasher h;
    h.add(s.view_generation).add(s.preset_modified);
    std::uint64_t held = 0;
    for (std::size_t n = 0; n < s.shell.held.size(); ++n) {
        held = held << 1 | std::uint64_t(s.shell.held[n]);
        if (n % 64 == 63) h.add(held), held = 0;
    }
    h.add(held);
    for (const bp::ParamRef& ref : s.param_refs) add_param(h, ref);
    add_channel(h, s.mod_source_values.get(), 0);
    add_channel(h, s.mod_dest_offsets.get(), 0);
    add_channel(h, s.rotary_display.get(), kRotorPhaseCells);
    add_channel(h, s.params->fx.rotor_angles.get(), kRotorPhaseCells);
    return h.value();
}

bool is_refresh_tick(const Message& message) {
    const auto* shell = std::get_if<Shell>(&message);
    return shell && std::holds_alternative<pallidor::shell::shell_msg::Tick>(shell->message);
}

}  // namespace quorle::editor
