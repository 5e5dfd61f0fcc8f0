// The editor module's one exported function (see editor_entry.hpp). Built only into the module,
// never into a library that links the editor directly.
#include <exception>
#include <type_traits>
#include <utility>

#include "bridge/core/logger.hpp"
#include "src/editor/editor_entry.hpp"

extern "C" __attribute__((visibility("default"))) bridge::core::Editor* quorle_editor_module_create(
    const quorle::editor::EditorModuleArgs* args) {
    // Checked against the declaration the loader uses.
    static_assert(std::is_same_v<decltype(&quorle_editor_module_create), quorle::editor::EditorModuleEntry>);
    if (!args) return nullptr;
    // A call with no editor to make only sets the log: the loader detaches it (null) before the
    // plug-in library goes.
    bridge::core::set_log_forward(args->log);
    if (!args->init || !args->gui) return nullptr;
    try {
        return quorle::editor::create_editor(std::move(*args->init), *args->gui).release();
    } catch (const std::exception& e) {
        bridge::core::log(bridge::core::LogLevel::Error, "quorle::editor", e.what());
    } catch (...) {
        bridge::core::log(bridge::core::LogLevel::Error, "quorle::editor", "editor creation failed");
    }
    return nullptr;
}
