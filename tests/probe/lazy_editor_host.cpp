// A host process of its own for the editor module tests (editor_module_x11_gui_test.cpp). It
// links nothing that draws or makes windows, so the drawing and windowing libraries that
// /proc/self/maps shows are the ones the plug-in brought in.
//
//   quorle_lazy_editor_host CLAP_PATH [PARENT_WINDOW]
//
// Loads the plug-in, asks for its editor extension ("offers editor: yes" or "no"), activates it and
// plays a chord, then prints "idle:" and the watched libraries mapped. With a parent window (an X11 window id) it opens the editor there and prints
// "editor: open" or "editor: none <why>", and "open:" with the libraries mapped then; with the
// editor open it keeps playing and running the editor's loop until its standard input closes,
// then closes the editor. Last it prints "audio: ok" when the plug-in still sounds, and exits 0.
#include <poll.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hosts/clap_host.hpp"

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

bool stdin_closed() {
    pollfd p{STDIN_FILENO, POLLIN, 0};
    if (poll(&p, 1, 0) <= 0) return false;
    char c;
    return read(STDIN_FILENO, &c, 1) <= 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CLAP_PATH [PARENT_WINDOW]\n", argv[0]);
        return 2;
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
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
            std::printf("editor: open\nopen:%s\n", mapped_libraries().c_str());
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
