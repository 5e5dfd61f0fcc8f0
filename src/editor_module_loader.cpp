#include "src/editor_module_loader.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>
#include <string>

#include "bridge/core/logger.hpp"

// The module's bytes, placed in the plug-in's read-only data by editor_module_bytes.S.
extern "C" const unsigned char quorle_editor_module_start[];
extern "C" const unsigned char quorle_editor_module_end[];

namespace quorle {

namespace {

constexpr std::string_view kLogTarget = "quorle::editor_module";

void log_error(const std::string& message) { bridge::core::log(bridge::core::LogLevel::Error, kLogTarget, message); }

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

// The embedded bytes are read once, to fill the memory file: their pages leave this process's
// resident set again (they are file-backed and unchanged, so a later read would fault them back).
void release_embedded_pages() noexcept {
    const long page = sysconf(_SC_PAGESIZE);
    if (page <= 0) return;
    const auto mask = ~(static_cast<std::uintptr_t>(page) - 1);
    const auto first = (reinterpret_cast<std::uintptr_t>(quorle_editor_module_start) + page - 1) & mask;
    const auto last = reinterpret_cast<std::uintptr_t>(quorle_editor_module_end) & mask;
    if (last > first) (void)madvise(reinterpret_cast<void*>(first), last - first, MADV_DONTNEED);
}

// The loaded module. It is never unloaded (RTLD_NODELETE): the libraries it brings in (glib,
// fontconfig, cairo) are not made to be unloaded and loaded again in one process, and the
// sanitizers' leak check at exit must still find their code. Its memory file stays open too: the
// loader knows a module by its path (/proc/self/fd/N), and a later copy of the plug-in library in
// this process must not reuse the number and be handed this copy's module.
struct LoadedModule {
    int fd = -1;
    void* handle = nullptr;
    editor::EditorModuleEntry entry = nullptr;

    LoadedModule() = default;
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;
    // Runs when the plug-in library is unloaded (or the process ends); hosts have destroyed every
    // editor by then. The module stops logging through this library's logger, which goes with it.
    ~LoadedModule() {
        if (!entry) return;
        const editor::EditorModuleArgs detach{};
        (void)entry(&detach);
    }

    // After a failed load: nothing of it is kept.
    void discard() noexcept {
        entry = nullptr;
        if (handle) dlclose(handle);
        handle = nullptr;
        if (fd >= 0) close(fd);
        fd = -1;
    }

    bool write_all(const unsigned char* bytes, std::size_t size) noexcept {
        while (size > 0) {
            const ssize_t n = write(fd, bytes, size);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return false;
            bytes += n;
            size -= static_cast<std::size_t>(n);
        }
        return true;
    }

    bool load() {
        fd = memfd_create("quorle-editor", MFD_CLOEXEC);
        if (fd < 0) {
            log_error(errno_text("cannot create the editor module's memory file"));
            return false;
        }
        const std::size_t size = static_cast<std::size_t>(quorle_editor_module_end - quorle_editor_module_start);
        if (!write_all(quorle_editor_module_start, size)) {
            log_error(errno_text("cannot write the editor module"));
            discard();
            return false;
        }
        release_embedded_pages();
        const char* broken = std::getenv(kBreakEditorModuleEnv);
        if (broken && std::strcmp(broken, "1") == 0) (void)pwrite(fd, "", 1, 0);
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* why = dlerror();
            log_error(std::string("cannot load the editor module: ") + (why ? why : "unknown error"));
            discard();
            return false;
        }
        entry = reinterpret_cast<editor::EditorModuleEntry>(dlsym(handle, editor::kEditorModuleEntryName));
        if (!entry) {
            log_error(std::string("the editor module has no entry ") + editor::kEditorModuleEntryName);
            discard();
            return false;
        }
        return true;
    }
};

std::mutex g_load_mutex;

LoadedModule& loaded_module() {
    static LoadedModule module;
    return module;
}

}  // namespace

editor::EditorModuleEntry editor_module_entry() noexcept {
    try {
        std::lock_guard<std::mutex> lock(g_load_mutex);
        LoadedModule& module = loaded_module();
        if (!module.entry) (void)module.load();
        return module.entry;
    } catch (const std::exception& e) {
        log_error(std::string("cannot load the editor module: ") + e.what());
    }
    return nullptr;
}

namespace editor {

std::unique_ptr<bridge::core::Editor> create_editor(EditorInit init, bridge::core::GuiContext& gui) {
    const EditorModuleEntry entry = editor_module_entry();
    if (!entry) return nullptr;
    const EditorModuleArgs args{&init, &gui, &bridge::core::log};
    return std::unique_ptr<bridge::core::Editor>(entry(&args));
}

}  // namespace editor

}  // namespace quorle
