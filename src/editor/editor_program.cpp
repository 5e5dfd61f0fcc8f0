#include "src/editor/editor_program.hpp"

#include "bridge/core/logger.hpp"
#include "kestrune/src/presets/factory_preset.hpp"
#include "pallidor/src/gestures/violation.hpp"
#include "pallidor/src/modulation/modulation_update.hpp"
#include "pallidor/src/shell/preset_modified.hpp"
#include "src/editor/editor_subscriptions.hpp"
#include "src/editor/gesture_forwarding.hpp"
#include "src/editor/header_bar.hpp"
#include "src/editor/modulation_views.hpp"
#include "src/editor/page_body.hpp"
#include "src/editor/split_strip.hpp"
#include "src/editor/theme.hpp"
#include "src/editor/ui_scale.hpp"
#include "src/editor/view_key.hpp"
#include "src/presets/preset_clipboard.hpp"
#include "src/presets/preset_loading.hpp"
#include "toolkit/toolkit.hpp"

namespace quorle::editor {

namespace tk = quorle::toolkit;
namespace sh = quorle::pallidor::shell;

namespace {

constexpr std::string_view kCopied = "Copied";
constexpr std::string_view kPasted = "Pasted";
constexpr std::string_view kCopyFailed = "Copy failed";
constexpr std::string_view kPasteFailed = "Paste failed";
constexpr float kTabsWidth = 130;
constexpr float kTitleWidth = 110;
constexpr float kDragChipOffsetX = 12;  // the dragged source's chip, right of and below the pointer
constexpr float kDragChipOffsetY = 8;

std::vector<kestrune::params::ParamEdit> factory_edits(params::QuorleParams& params, std::uint8_t index) {
    const auto settings = kestrune::presets::factory_preset(static_cast<kestrune::presets::FactoryPreset>(index));
    return presets::preset_edits(settings, params, index);
}

void post_notice(QuorleGui& s, std::string text, Clock::time_point now) {
    s.mod_drag.notice =
        pallidor::modulation::Notice{std::move(text), now + kNoticeDuration, true, s.mod_drag.offer_matrix_link};
}

void apply_edits(QuorleGui& s, const std::vector<kestrune::params::ParamEdit>& edits) {
    if (s.gui && !edits.empty()) presets::apply_param_edits(*s.gui, edits);
}

void handle_modulation(QuorleGui& s, const pallidor::modulation::ModulationMessage& m) {
    namespace md = pallidor::modulation;
    if (const auto* clear = std::get_if<md::mod_msg::ClearSlot>(&m);
        clear && clear->slot >= kestrune::params::kModSlotCount) {
        // The strip only sends 0 and 1.
        bridge::core::log(bridge::core::LogLevel::Error, "quorle::editor",
                          "ClearSlot for slot index " + std::to_string(clear->slot) + " ignored");
        return;
    }
    const md::ModAction action = md::modulation_update(s.mod_drag, m, s.params->mod_matrix, s.now());
    if (const auto* f = std::get_if<md::mod_action::Forward>(&action)) {
        if (s.gui) send_param_gesture(*s.gui, f->gesture);
    } else if (const auto* a = std::get_if<md::mod_action::Apply>(&action)) {
        apply_edits(s, a->edits);
    }
}

void copy_preset(QuorleGui& s) {
    const Clock::time_point now = s.now();
    std::optional<std::string> error;
    if (!s.clipboard) {
        error = "clipboard write failed: no clipboard";
    } else {
        error = presets::write_preset_text(
            *s.params, [&](std::string text) { return clipboard_write(*s.clipboard, std::move(text)); });
    }
    if (!error) {
        sh::set_status(s.shell, std::string(kCopied), false, now, kStatusDuration);
        return;
    }
    sh::set_status(s.shell, std::string(kCopyFailed), true, now, kStatusDuration);
    post_notice(s, "Copy failed: " + *error, now);
}

void apply_pasted(QuorleGui& s, const kestrune::presets::TextResult<kestrune::presets::PresetSettings>& pasted) {
    const Clock::time_point now = s.now();
    if (!pasted) {
        sh::set_status(s.shell, std::string(kPasteFailed), true, now, kStatusDuration);
        post_notice(s, "Paste failed: " + pasted.error, now);
        return;
    }
    if (s.gui)
        presets::apply_param_edits(
            *s.gui, presets::preset_edits(*pasted.value, *s.params, kestrune::presets::kNoFactoryPreset));
    sh::set_status(s.shell, std::string(kPasted), false, now, kStatusDuration);
}

void paste_preset(QuorleGui& s) {
    apply_pasted(s, s.clipboard ? presets::read_preset_text([&] { return clipboard_read(*s.clipboard); })
                                : kestrune::presets::TextResult<kestrune::presets::PresetSettings>::fail(
                                      "clipboard read failed: no clipboard"));
}

void paste_text(QuorleGui& s, std::string text) {
    apply_pasted(
        s, presets::read_preset_text([&] { return kestrune::presets::TextResult<std::string>::ok(std::move(text)); }));
}

tk::Task<Message> handle_shell(QuorleGui& s, const ShellMessage& m) {
    const std::uint8_t current = current_preset(*s.params);
    if (const auto* r = std::get_if<sh::shell_msg::WindowResized>(&m)) s.window = {float(r->width), float(r->height)};
    const sh::ShellResult result = sh::shell_update(s.shell, m, current, s.now());
    if (result.code == sh::kRecomputeModified) {
        s.preset_modified = sh::differs_from_preset(factory_edits(*s.params, current));
    } else if (result.code < kestrune::presets::kFactoryPresetCount && s.gui) {
        presets::apply_param_edits(*s.gui, factory_edits(*s.params, result.code));
    }
    if (result.focus) return tk::Task<Message>::focus(tk::Id{std::string(*result.focus)});
    return tk::Task<Message>::none();
}

// A row's gesture goes to the host; a reorder arrives as the eight FX Slot edits.
void handle_fx_rack(QuorleGui& s, const pallidor::fx_rack::FxRackMessage& m) {
    const pallidor::fx_rack::FxRackOutcome outcome = pallidor::fx_rack::fx_rack_update(s.fx_rack, m, s.params->fx);
    if (!s.gui) return;
    if (const auto* g = std::get_if<ParamGesture>(&outcome)) {
        send_param_gesture(*s.gui, *g);
    } else if (const auto* edits = std::get_if<std::vector<kestrune::params::ParamEdit>>(&outcome)) {
        presets::apply_param_edits(*s.gui, *edits);
    }
}

// One handler per message kind: std::visit does not compile while a kind has none.
struct UpdateVisitor {
    QuorleGui& s;

    tk::Task<Message> operator()(const Shell& m) const { return handle_shell(s, m.message); }
    tk::Task<Message> operator()(const Param& p) const {
        if (s.gui) send_param_gesture(*s.gui, p.gesture);
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const CopyPreset&) const {
        copy_preset(s);
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const PastePreset&) const {
        paste_preset(s);
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const PasteText& m) const {
        paste_text(s, m.text);
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const SetPage& page) const {
        s.page = page.page;
        s.mod_drag.hint_slot.reset();
        s.mod_drag.hovered_target = pallidor::modulation::kNone;
        s.mod_drag.flash.reset();
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const FxRack& rack) const {
        handle_fx_rack(s, rack.message);
        return tk::Task<Message>::none();
    }
    tk::Task<Message> operator()(const Modulation& mod) const {
        handle_modulation(s, mod.message);
        return tk::Task<Message>::none();
    }
};

}  // namespace

std::uint8_t current_preset(const params::QuorleParams& params) {
    const std::int32_t v = params.preset.value();
    return v >= 1 && v < static_cast<std::int32_t>(kestrune::presets::kFactoryPresetCount)
               ? static_cast<std::uint8_t>(v)
               : 0;
}

bool has_pending_deadline(const QuorleGui& gui) {
    return gui.shell.status.deadline.has_value() || gui.shell.pending_preset != kestrune::presets::kNoFactoryPreset ||
           gui.mod_timer_running;
}

bool shows_rotors(const QuorleGui& gui) {
    return gui.page == kOrganPage || pallidor::fx_rack::shown_effect(gui.fx_rack) == kestrune::params::FxKind::Rotary;
}

QuorleGui EditorApp::create(EditorInit init, EditorContext context) {
    QuorleGui s;
    s.mod_drag = pallidor::modulation::mod_drag_state_new(init.mod_source_values, init.mod_dest_offsets);
    std::array<std::uint8_t, kestrune::presets::kFactoryPresetCount> all_presets{};
    for (std::size_t i = 0; i < all_presets.size(); ++i) all_presets[i] = static_cast<std::uint8_t>(i);
    std::weak_ptr<bridge::core::EditorWindowState> window_state = init.window_state;
    s.shell = sh::shell_new(init.note_queue, all_presets, [window_state](const sh::shell_msg::WindowResized& r) {
        // The size stays in logical pixels; the window's scale comes with it.
        if (auto w = window_state.lock()) {
            w->update([&](bridge::core::EditorWindowRecord& rec) {
                rec.width = r.width;
                rec.height = r.height;
                rec.window_scale = static_cast<float>(r.scale);
            });
        }
    });
    s.gui = context.gui;
    s.shell.keyboard_range = std::make_pair(kKeyboardLowNote, kKeyboardHighNote);
    s.page = start_page_from_env();
    s.notify = std::move(init.notify);
    s.params = std::move(init.params);
    if (s.params)
        for (const bridge::params::ParamEntry& e : s.params->list_parameters()) s.param_refs.push_back(e.param);
    s.note_queue = std::move(init.note_queue);
    s.osc_buffer = std::move(init.osc_buffer);
    s.rotary_display = std::move(init.rotary_display);
    s.mod_source_values = std::move(init.mod_source_values);
    s.mod_dest_offsets = std::move(init.mod_dest_offsets);
    s.fx_rack = pallidor::fx_rack::fx_rack_state_new(pallidor::fx_rack::FxRackState{}, s.rotary_display);
    pallidor::gestures::set_violation_sink(
        [](std::string_view message) { bridge::core::log(bridge::core::LogLevel::Error, "editor", message); });
    s.clipboard = context.clipboard;
    s.now = context.now ? std::move(context.now) : [] { return Clock::now(); };
    if (init.window_state) {
        const auto w = init.window_state->load();
        s.window = {float(w.width), float(w.height)};
    }
    return s;
}

tk::Task<Message> EditorApp::update(QuorleGui& s, Message message) {
    if (!is_refresh_tick(message)) ++s.view_generation;
    tk::Task<Message> task = std::visit(UpdateVisitor{s}, message);
    s.mod_timer_running = pallidor::modulation::has_running_deadline(s.mod_drag, s.now());
    return task;
}

std::optional<std::uint64_t> EditorApp::view_key(const QuorleGui& s) { return editor::view_key(s); }

tk::Element<Message> gui_view(const QuorleGui& s) {
    const std::uint8_t current = current_preset(*s.params);
    HeaderBarProps props;
    props.copy_message = CopyPreset{};
    props.paste_message = PastePreset{};
    props.title = "Quorle";
    props.tabs = {"Organ", "FX"};
    props.on_tab = to_set_page;
    props.selected_tab = s.page;
    props.tabs_width = kTabsWidth;
    props.scope = s.osc_buffer;
    props.title_width = kTitleWidth;

    // The page body shows the preset browser in the page's place while it is open.
    tk::Element<Message> body =
        page_body(s.shell,
                  PageBodyProps{header_bar(s.shell, std::move(props), current, s.preset_modified, to_shell_message),
                                s.page != kOrganPage ? fx_page(s) : organ_page(s), std::nullopt, std::nullopt,
                                split_strip_element(*s.params)},
                  current, to_shell_message);
    // The body is always the first layer, so a drag's chip coming and going keeps its widgets'
    // states; the chip follows the pointer and never takes input.
    tk::Stack<Message> layers = tk::stack<Message>(std::move(body));
    if (s.mod_drag.dragged != pallidor::modulation::kNone)
        layers.add(
            mod_source_chip(s.mod_drag.dragged).map(to_modulation_message),
            tk::Placement{tk::Point{s.mod_drag.cursor.x + kDragChipOffsetX, s.mod_drag.cursor.y + kDragChipOffsetY},
                          true});
    return std::move(layers).width(tk::Length::fill()).height(tk::Length::fill());
}

tk::Element<Message> scaled_view(const QuorleGui& s, tk::Size available) {
    ScopedUiScale scale(ui_scale_for(available.width, available.height, kDesignWidth, kDesignHeight));
    return gui_view(s);
}

tk::Element<Message> EditorApp::view(const QuorleGui& s) { return scaled_view(s, s.window); }

tk::KeyUse EditorApp::key_use(const QuorleGui& s) {
    using pallidor::modulation::kNone;
    return subscription_keys(s.shell, s.mod_drag.dragged != kNone, s.mod_drag.selected != kNone);
}

tk::Subscription<Message> EditorApp::subscription(const QuorleGui& s) {
    return gui_subscription(s.shell, s.mod_drag.dragged != pallidor::modulation::kNone, s.window);
}

}  // namespace quorle::editor
