// How much of a core the editor's GUI thread takes in a host: the built Quorle.clap in the
// in-repo CLAP host under a private Xvfb, the editor open, audio running on a thread of its
// own with a chord held, the host's loop (timers and the X descriptor) on the main thread.
// CPU time comes from /proc (utime + stime of each thread and of the X server) over a fixed
// wall-clock stretch, so the figure includes drawing, copying to the window and idling.
//
//   quorle_editor_gui_load [--scale 1.75] [--seconds 10] [--page] [--fx] [--panel N] [--silent]
//                          [--rotary-off] [--plugin PATH]
//
// --page keeps the preset browser closed (the page with only the scope moving); --fx opens the
// FX page instead of the Organ page, --panel N (0-7, rack order) shows row N's panel on it;
// --silent plays no chord (the editor should rest), --rotary-off switches the Rotary off (its
// rotors stand still); --plugin measures another build of
// Quorle.clap (a "before" figure). Needs Xvfb and xdotool. Prints one line per thread; not a
// test: nothing is asserted.
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>

#include "hosts/clap_host.hpp"
#include "hosts/x11_test_display.hpp"

namespace {

using namespace quorle::test;
using Clock = std::chrono::steady_clock;

constexpr int kParentX = 0, kParentY = 0;
constexpr int kPresetNameX = 230, kHeaderCentreY = 22;  // logical pixels
// The FX page's rack rows at 900 x 580 (logical pixels): a click on a row's name shows its panel.
constexpr int kRackNameX = 86, kRackFirstRowY = 159, kRackRowStepY = 33;
constexpr std::uint32_t kBlock = 256;
constexpr double kRate = 48000.0;

// utime + stime in seconds from a /proc stat file; negative when it cannot be read.
double cpu_seconds(const std::string& stat_path) {
    std::ifstream in(stat_path);
    std::string line;
    if (!std::getline(in, line)) return -1;
    // Fields after the command name, which is in parentheses and may hold spaces.
    const auto close = line.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream rest(line.substr(close + 2));
    std::string field;
    unsigned long utime = 0, stime = 0;
    for (int i = 3; rest >> field; ++i) {
        if (i == 14) utime = std::stoul(field);
        if (i == 15) {
            stime = std::stoul(field);
            break;
        }
    }
    return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

std::string thread_stat(long tid) { return "/proc/self/task/" + std::to_string(tid) + "/stat"; }

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    double seconds = 10.0;
    bool browser = true, fx = false, silent = false, rotary_off = false;
    int panel = -1;
    std::string plugin_path = QUORLE_CLAP_PATH;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--scale" && i + 1 < argc)
            scale = std::atof(argv[++i]);
        else if (a == "--seconds" && i + 1 < argc)
            seconds = std::atof(argv[++i]);
        else if (a == "--page")
            browser = false;
        else if (a == "--fx")
            fx = true, browser = false;
        else if (a == "--panel" && i + 1 < argc)
            panel = std::atoi(argv[++i]), fx = true, browser = false;
        else if (a == "--silent")
            silent = true;
        else if (a == "--rotary-off")
            rotary_off = true;
        else if (a == "--plugin" && i + 1 < argc)
            plugin_path = argv[++i];
        else {
            std::cerr << "usage: " << argv[0]
                      << " [--scale S] [--seconds N] [--page] [--fx] [--panel 0-7] [--silent] [--rotary-off] [--plugin "
                         "PATH]\n";
            return 2;
        }
    }
    if (fx) setenv("SYNTH_PAGE", "1", 1);
    std::string why;
    auto server = XvfbServer::start(&why);
    if (!server) {
        std::cerr << "no Xvfb: " << why << "\n";
        return 1;
    }
    if (!xdotool_installed()) {
        std::cerr << "xdotool is missing\n";
        return 1;
    }
    X11ParentWindow parent(1280, 1024, kParentX, kParentY);
    std::string error;
    auto library = ClapLibrary::open(plugin_path, &error);
    if (!library) {
        std::cerr << error << "\n";
        return 1;
    }
    auto plugin = ClapInstance::create(*library);
    if (!plugin || !plugin->activate(kRate, 1, kBlock) || !plugin->start_processing()) {
        std::cerr << "cannot start the plug-in\n";
        return 1;
    }
    // The first opening in the process: from gui.create to the first frame in the window (its
    // background colour at (1, 300)).
    const auto open_start = std::chrono::steady_clock::now();
    if (!plugin->gui_open(parent.id(), scale, &error)) {
        std::cerr << "cannot open the editor: " << error << "\n";
        return 1;
    }
    const auto opened = std::chrono::steady_clock::now();
    for (int turn = 0; turn < 400; ++turn) {
        const auto kids = parent.children();
        if (kids.size() == 1 && parent.pixel(kids[0], 1, 300) == 0x08090Au) break;
        plugin->run_loop().run_for(5);
    }
    const auto painted = std::chrono::steady_clock::now();
    const auto ms = [](auto d) { return std::chrono::duration<double, std::milli>(d).count(); };
    std::printf("first opening: %.1f ms to open, %.1f ms to the first frame\n", ms(opened - open_start),
                ms(painted - open_start));
    plugin->run_loop().run_for(300);
    if (panel >= 0) {
        const int x = kParentX + int(kRackNameX * scale);
        const int y = kParentY + int((kRackFirstRowY + kRackRowStepY * panel) * scale);
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        plugin->run_loop().run_for(300);
    }
    if (panel >= 0 || fx) {
        xdotool("mousemove --sync 1279 1023");
        plugin->run_loop().run_for(300);
    }
    if (browser) {
        const int x = kParentX + int(kPresetNameX * scale), y = kParentY + int(kHeaderCentreY * scale);
        xdotool("mousemove --sync " + std::to_string(x) + " " + std::to_string(y) + " click 1");
        plugin->run_loop().run_for(300);
        // The pointer leaves the window: no hover changes while measuring.
        xdotool("mousemove --sync 1279 1023");
        plugin->run_loop().run_for(300);
    }

    // The audio thread: a block every 256 / 48000 s, a chord held from the first block on.
    std::atomic<bool> stop{false};
    std::atomic<long> audio_tid{0};
    std::thread audio([&] {
        audio_tid = syscall(SYS_gettid);
        ClapEvents chord;
        if (!silent)
            for (int key : {48, 55, 60, 64, 67, 72}) chord.note_on(0, std::int16_t(key), 0.8);
        if (rotary_off)
            for (const ClapParamInfo& info : plugin->params())
                if (info.name == "Rotary On") chord.param_value(0, info.id, 0.0);
        plugin->process(kBlock, chord);
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        auto next = Clock::now();
        while (!stop) {
            plugin->process(kBlock);
            next += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    while (audio_tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plugin->run_loop().run_for(500);  // settle

    const long gui_tid = syscall(SYS_gettid);
    const std::string server_stat = "/proc/" + std::to_string(server->pid()) + "/stat";
    const double gui0 = cpu_seconds(thread_stat(gui_tid)), audio0 = cpu_seconds(thread_stat(audio_tid));
    const double x0 = cpu_seconds(server_stat);
    const auto t0 = Clock::now();
    plugin->run_loop().run_for(int(seconds * 1000));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double gui1 = cpu_seconds(thread_stat(gui_tid)), audio1 = cpu_seconds(thread_stat(audio_tid));
    const double x1 = cpu_seconds(server_stat);
    stop = true;
    audio.join();

    std::printf("editor %s%s, scale %.2f, %.1f s %s\n",
                browser ? "with the browser open" : (fx ? "on the FX page" : "on its page"),
                panel >= 0 ? (", panel " + std::to_string(panel)).c_str() : "", scale, wall,
                silent ? "with no note playing" : "with a chord held");
    std::printf("  GUI thread  : %5.1f %% of a core\n", 100.0 * (gui1 - gui0) / wall);
    std::printf("  audio thread: %5.1f %% of a core\n", 100.0 * (audio1 - audio0) / wall);
    if (x0 >= 0) std::printf("  X server    : %5.1f %% of a core\n", 100.0 * (x1 - x0) / wall);
    plugin->gui_close();
    plugin->stop_processing();
    return 0;
}
