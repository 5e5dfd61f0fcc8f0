// A host process of its own for the editor module tests (editor_module_x11_gui_test.cpp). It
// links nothing that draws or makes windows, so the drawing and windowing libraries that
// /proc/self/maps shows are the ones the plug-in brought in.
//
//   quorle_lazy_editor_host [--memfd=refuse|old-kernel] [--break=memory-file|all] CLAP_PATH [PARENT_WINDOW]
//
// Loads the plug-in, asks for its editor extension ("offers editor: yes" or "no"), activates it and
// plays a chord, then prints "idle:" and the watched libraries mapped. With a parent window (an
// X11 window id) it opens the editor there and prints "editor: open" or "editor: none <why>",
// "open:" with the libraries mapped then and "module:" with the file the editor module was mapped
// from; with the editor open it keeps playing and running the editor's loop until its standard
// input closes, then closes the editor. Last it prints "audio: ok" when the plug-in still sounds,
// and exits 0.
//
// The options make this process a system where the editor module's usual way in fails, through
// the kernel and the dynamic loader the plug-in really calls:
//   --memfd=refuse      memfd_create fails with EACCES, as under vm.memfd_noexec=2 (seccomp);
//   --memfd=old-kernel  memfd_create fails with EINVAL when asked for MFD_EXEC, as before Linux 6.3;
//   --break=memory-file the editor module the plug-in loads from a memory file (--break=all: from
//                       a copy on disk too) has its first byte overwritten just before the dynamic
//                       loader reads it, so that it fails to load as a file that is not a module
//                       does.
#include <dlfcn.h>
#include <fcntl.h>
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "hosts/clap_host.hpp"

namespace {

enum class BreakModules { None, MemoryFile, All };
BreakModules g_break_modules = BreakModules::None;

// memfd_create's MFD_EXEC flag.
constexpr std::uint32_t kLazyHostMemfdExecFlag = 0x0010U;

// A seccomp filter on this process (and the threads it starts later): memfd_create fails with
// `error`, always or only when asked for MFD_EXEC.
bool refuse_memory_files(int error, bool only_with_exec_flag) {
    std::vector<sock_filter> code = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, arch)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_memfd_create, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    if (only_with_exec_flag) {
        // The flags are the second argument; its low half on this little-endian machine.
        code.push_back(BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[1])));
        code.push_back(BPF_JUMP(BPF_JMP | BPF_JSET | BPF_K, kLazyHostMemfdExecFlag, 1, 0));
        code.push_back(BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW));
    }
    code.push_back(
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (static_cast<std::uint32_t>(error) & SECCOMP_RET_DATA)));
    const sock_fprog program{static_cast<unsigned short>(code.size()), code.data()};
    return prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) == 0 && prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) == 0;
}

// The first byte of an editor module about to be loaded, overwritten.
void break_module(const char* path) {
    const std::string_view p(path);
    if (g_break_modules == BreakModules::None) return;
    if (p.rfind("/proc/", 0) == 0 && p.find("/fd/") != std::string_view::npos) {
        // /proc/<pid or self>/fd/N: a descriptor of this process.
        (void)pwrite(std::atoi(path + p.rfind('/') + 1), "", 1, 0);
    } else if (g_break_modules == BreakModules::All && p.find("/quorle/editor-") != std::string_view::npos) {
        (void)chmod(path, 0700);  // a copy on disk is not writable
        const int fd = open(path, O_WRONLY | O_CLOEXEC);
        if (fd >= 0) {
            (void)pwrite(fd, "", 1, 0);
            close(fd);
        }
    }
}

}  // namespace

// Exported from this program (see its CMake target), so that the plug-in's dlopen calls come
// here first.
extern "C" __attribute__((visibility("default"))) void* dlopen(const char* path, int flags) {
    using Dlopen = void* (*)(const char*, int);
    static const auto next = reinterpret_cast<Dlopen>(dlsym(RTLD_NEXT, "dlopen"));
    if (path) break_module(path);
    return next(path, flags);
}

namespace {

// The drawing stack and the X11 client libraries.
constexpr const char* kWatched[] = {"libcairo", "libpixman", "libharfbuzz", "libfreetype", "libfontconfig",
                                    "libX11",   "libxcb",    "libXrender",  "libXcursor",  "libXfixes"};

std::string mapped_libraries() {
    std::ifstream maps("/proc/self/maps");
    std::string contents((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    std::string found;
    for (const char* name : kWatched) {
        if (contents.find(std::string("/") + name + ".so") == std::string::npos &&
            contents.find(std::string("/") + name + "-") == std::string::npos)
            continue;
        found += ' ';
        found += name;
    }
    return found;
}

float peak_of(const quorle::test::ClapBlock& block) {
    float peak = 0.0f;
    for (const auto& channel : block.out)
        for (float v : channel) peak = std::max(peak, std::abs(v));
    return peak;
}

// The file the editor module is mapped from ("memfd:quorle-editor (deleted)" or a copy's path).
std::string editor_module_mapping() {
    std::ifstream maps("/proc/self/maps");
    for (std::string line; std::getline(maps, line);) {
        const std::size_t path = line.find('/');
        if (path == std::string::npos) continue;
        if (line.find("memfd:quorle-editor", path) != std::string::npos ||
            line.find("/quorle/editor-", path) != std::string::npos)
            return line.substr(path);
    }
    return "";
}

bool stdin_closed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    int first = 1;
    for (; first < argc && std::string_view(argv[first]).rfind("--", 0) == 0; ++first) {
        const std::string_view option(argv[first]);
        bool ok = true;
        if (option == "--memfd=refuse")
            ok = refuse_memory_files(EACCES, false);
        else if (option == "--memfd=old-kernel")
            ok = refuse_memory_files(EINVAL, true);
        else if (option == "--break=memory-file")
            g_break_modules = BreakModules::MemoryFile;
        else if (option == "--break=all")
            g_break_modules = BreakModules::All;
        else
            ok = false;
        if (!ok) {
            std::printf("cannot apply %s\n", argv[first]);
            return 2;
        }
    }
    argc -= first - 1;
    argv += first - 1;
    if (argc < 2) {
        std::fprintf(stderr, "usage: quorle_lazy_editor_host [options] CLAP_PATH [PARENT_WINDOW]\n");
        return 2;
    }
    std::string error;
    auto library = quorle::test::ClapLibrary::open(argv[1], &error);
    if (!library) {
        std::printf("cannot load: %s\n", error.c_str());
        return 1;
    }
    auto plugin = quorle::test::ClapInstance::create(*library);
    // Hosts ask for the editor's extension as soon as they have made the plug-in.
    const bool offers_editor = plugin && plugin->has_gui();
    if (!plugin || !plugin->activate(48000.0, 1, 256) || !plugin->start_processing()) {
        std::printf("cannot start the plug-in\n");
        return 1;
    }
    quorle::test::ClapEvents chord;
    for (std::int16_t key : {48, 55, 64}) chord.note_on(0, key, 0.8);
    (void)plugin->process(256, chord);
    for (int b = 0; b < 8; ++b) (void)plugin->process(256);
    std::printf("offers editor: %s\n", offers_editor ? "yes" : "no");
    std::printf("idle:%s\n", mapped_libraries().c_str());

    if (argc > 2) {
        const auto parent = static_cast<std::uintptr_t>(std::strtoull(argv[2], nullptr, 0));
        if (plugin->gui_open(parent, 1.0, &error)) {
            std::printf("editor: open\nopen:%s\nmodule: %s\n", mapped_libraries().c_str(),
                        editor_module_mapping().c_str());
            while (!stdin_closed()) {
                (void)plugin->process(256);
                plugin->run_loop().run_for(10);
            }
            plugin->gui_close();
        } else {
            std::printf("editor: none %s\n", error.c_str());
        }
    }
    float peak = 0.0f;
    for (int b = 0; b < 4; ++b) peak = std::max(peak, peak_of(plugin->process(256)));
    if (peak > 0.0f && std::isfinite(peak)) std::printf("audio: ok\n");
    plugin->stop_processing();
    return 0;
}
