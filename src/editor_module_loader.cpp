#include "src/editor_module_loader.hpp"

#include <dlfcn.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <exception>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "bridge/core/logger.hpp"
#include "src/editor_module_file.hpp"
#include "src/elf_build_id.hpp"

// The module's bytes, placed in the plug-in's read-only data by editor_module_bytes.S.
extern "C" const unsigned char quorle_editor_module_start[];
extern "C" const unsigned char quorle_editor_module_end[];

namespace quorle {

namespace {

constexpr std::string_view kLogTarget = "quorle::editor_module";
constexpr char kMemoryFileName[] = "quorle-editor";
// memfd_create's MFD_EXEC (Linux 6.3; newer than this system's headers): a memory file that may
// hold code. Kernels that know it want it said; with vm.memfd_noexec=1 a file made without it
// cannot be made executable. Older kernels refuse it as an unknown flag (EINVAL).
constexpr unsigned kMemoryFileExecFlag = 0x0010U;

void log_at(bridge::core::LogLevel level, const std::string& message) { bridge::core::log(level, kLogTarget, message); }

std::string errno_text(const char* what) { return std::string(what) + ": " + std::strerror(errno); }

std::span<const unsigned char> embedded_module() {
    return {quorle_editor_module_start,
            static_cast<std::size_t>(quorle_editor_module_end - quorle_editor_module_start)};
}

// The embedded bytes are read only to fill the memory file or check the copy on disk: their pages
// leave this process's resident set again (they are file-backed and unchanged, so a later read
// would fault them back).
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
// sanitizers' leak check at exit must still find their code.
//
// It is loaded from a memory file when the system allows, else from a copy on disk
// (editor_module_file.hpp). The memory file stays open: the loader knows a module by its path
// (/proc/<pid>/fd/N), and a later copy of the plug-in library in this process must not reuse the
// number and be handed this copy's module. A copy on disk is named by the module's build id, so
// plug-in libraries that share it share a module built from the same sources, which is safe.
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

    bool open_module(const std::string& path, std::string* why) {
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
        if (!handle) {
            const char* error = dlerror();
            *why = error ? error : "unknown error";
            discard();
            return false;
        }
        entry = reinterpret_cast<editor::EditorModuleEntry>(dlsym(handle, editor::kEditorModuleEntryName));
        if (!entry) {
            *why = std::string("the module has no entry ") + editor::kEditorModuleEntryName;
            discard();
            return false;
        }
        return true;
    }

    // The memory file is named by the build id ("memfd:quorle-editor-<id>" in /proc/<pid>/maps and
    // crash reports), which names the module's debug file too.
    bool load_from_memory_file(const std::string& build_id, std::string* why) {
        const std::string name = build_id.empty() ? kMemoryFileName : std::string(kMemoryFileName) + "-" + build_id;
        fd = memfd_create(name.c_str(), MFD_CLOEXEC | kMemoryFileExecFlag);
        if (fd < 0 && errno == EINVAL) fd = memfd_create(name.c_str(), MFD_CLOEXEC);
        if (fd < 0) {
            *why = errno_text("cannot create a memory file");
            return false;
        }
        const bool written = write_module_bytes(fd, embedded_module());
        release_embedded_pages();
        if (!written) {
            *why = errno_text("cannot write the memory file");
            discard();
            return false;
        }
        return open_module(memory_file_path(), why);
    }

    // The memory file's path for the dynamic loader, which keeps it as the module's name: with
    // this process's id where /proc shows that to be the memory file, so that a debugger or
    // profiler outside the process opens the module itself (with /proc/self/fd/N, gdb opens its
    // own descriptor N instead, and blocks when that is a pipe).
    std::string memory_file_path() const {
        const std::string by_process = "/proc/" + std::to_string(getpid()) + "/fd/" + std::to_string(fd);
        struct stat ours {};
        struct stat named {};
        if (fstat(fd, &ours) == 0 && stat(by_process.c_str(), &named) == 0 && ours.st_dev == named.st_dev &&
            ours.st_ino == named.st_ino)
            return by_process;
        return "/proc/self/fd/" + std::to_string(fd);
    }

    bool load_from_disk(const std::string& build_id) {
        const std::vector<std::string> folders = editor_module_folders();
        for (const std::string& folder : folders) {
            std::string why;
            bool replaced = false;
            const std::string path = place_editor_module_file(folder, embedded_module(), build_id, &why, &replaced);
            release_embedded_pages();
            if (path.empty()) {
                log_at(bridge::core::LogLevel::Warn, "no copy of the editor module in " + folder + ": " + why);
                continue;
            }
            if (replaced)
                log_at(bridge::core::LogLevel::Warn, "replaced " + path + ", which was not this editor module");
            if (open_module(path, &why)) {
                log_at(bridge::core::LogLevel::Info, "editor module loaded from " + path);
                return true;
            }
            log_at(bridge::core::LogLevel::Warn, "cannot load the copy of the editor module: " + why);
        }
        log_at(bridge::core::LogLevel::Error, folders.empty()
                                                  ? "cannot load the editor module: no folder for a copy "
                                                    "(neither XDG_RUNTIME_DIR, XDG_CACHE_HOME nor HOME is set)"
                                                  : "cannot load the editor module from any folder");
        return false;
    }

    bool load() {
        const std::string build_id = elf_build_id(embedded_module());
        std::string why;
        if (load_from_memory_file(build_id, &why)) return true;
        if (build_id.empty()) {
            log_at(bridge::core::LogLevel::Error,
                   "cannot load the editor module: " + why + " (and it has no build id)");
            return false;
        }
        log_at(bridge::core::LogLevel::Warn,
               "the editor module does not load from a memory file (" + why + "); loading a copy on disk");
        return load_from_disk(build_id);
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
        log_at(bridge::core::LogLevel::Error, std::string("cannot load the editor module: ") + e.what());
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
