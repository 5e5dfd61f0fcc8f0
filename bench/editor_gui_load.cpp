// How much of a core the editor's GUI thread takes in a host: the built Quorle.clap in the
// in-repo CLAP host under a private Xvfb, the editor open, audio running on a thread of its
// own with a chord held, the host's loop (timers and the X descriptor) on the main thread.
// CPU time comes from /proc (utime + stime of each thread and of the X server) over a fixed
// wall-clock stretch, so the figure includes drawing, copying to the window and idling.
//
//   quorle_editor_gui_load [--scale 1.75] [--seconds 10] [--page] [--fx] [--panel N] [--on]
//                          [--silent] [--rotary-off] [--sweep NAME] [--ticks N] [--png PATH]
//                          [--plugin PATH]
//   quorle_editor_gui_load --all [--seconds 4] [--plugin PATH]
//
// --page keeps the preset browser closed (the page with only the scope moving); --fx opens the
// FX page instead of the Organ page, --panel N (0-7, Init's rack order: Filter, Distortion, EQ,
// Chorus, Flanger, Delay, Rotary, Reverb) shows row N's panel on it, --on switches that panel's
// effect on (so its display moves); --silent plays no chord (the editor should rest),
// --rotary-off switches the Rotary off (its rotors stand still); --sweep NAME moves the named
// parameter to and fro from the host on every block, a knob's drag as the editor sees it (a
// view rebuild and the displays' recomputing on every tick); --plugin measures another build
// of Quorle.clap (a "before" figure). Besides the share of a core it prints the GUI thread's
// CPU time per frame timer tick and the longest tick (wall clock). --png PATH saves the editor's
// window as measured (to see that the scene is the one meant).
//
// --ticks N runs a fixed number of frames instead, without a clock: one audio block on the GUI
// thread, then one turn of the editor's timer, N times. Under callgrind, collect only the
// frames to count the instructions per tick:
//   valgrind --tool=callgrind --toggle-collect='*gui_load_frame*' quorle_editor_gui_load --ticks 200 ...
//
// --all runs the table of scenes one after the other (each in a process of its own, at 1.0
// and 1.75): every FX panel with its effect on and a chord held, the Organ page with the
// rotor turning and nothing playing, the Reverb Size and EQ Mid Gain sweeps on their panels,
// the editor at rest.
//
// Needs Xvfb and xdotool. Prints one line per thread; not a test: nothing is asserted.
#include <cairo.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "hosts/clap_host.hpp"
#include "hosts/x11_test_display.hpp"

namespace {

using namespace quorle::test;
using Clock = std::chrono::steady_clock;

constexpr int kParentX = 0, kParentY = 0;
constexpr int kPresetNameX = 230, kHeaderCentreY = 22;  // logical pixels
// The FX page's rack rows at 900 x 580 (logical pixels): a click on a row's name shows its panel.
constexpr int kRackNameX = 86, kRackFirstRowY = 159, kRackRowStepY = 33;
// Each rack row's effect switch, in Init's rack order.
constexpr const char* kRackOnParams[] = {"Filter On",  "Dist On",  "EQ On",     "Chorus On",
                                         "Flanger On", "Delay On", "Rotary On", "Reverb On"};
constexpr std::uint32_t kBlock = 256;
// A swept parameter crosses its range in this many blocks and comes back (about a second).
constexpr int kSweepBlocks = 180;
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

// The swept parameter's value at block `n`: a triangle over its range.
double sweep_value(const ClapParamInfo& p, long n) {
    const long k = n % (2 * kSweepBlocks);
    const double t = double(k < kSweepBlocks ? k : 2 * kSweepBlocks - k) / kSweepBlocks;
    return p.min + (p.max - p.min) * (0.1 + 0.8 * t);
}

// The editor's window (the parent's one child) as a PNG; false when it cannot be read.
bool save_editor_png(const X11ParentWindow& parent, const std::string& path) {
    const auto kids = parent.children();
    if (kids.size() != 1) {
        std::cerr << kids.size() << " windows in the host's\n";
        return false;
    }
    const auto g = parent.geometry(kids[0]);
    if (!g) return false;
    // Only what lies on the screen can be read (at 1.75 the window is wider than the screen).
    const auto screen = parent.geometry(parent.id());
    if (!screen) return false;
    const int w = std::min(int(g->width), int(screen->width) - g->x);
    const int h = std::min(int(g->height), int(screen->height) - g->y);
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
    auto* data = reinterpret_cast<std::uint32_t*>(cairo_image_surface_get_data(img));
    const int stride = cairo_image_surface_get_stride(img) / 4;
    int i = 0;  // the pixels come row by row
    const int n = parent.count_pixels(kids[0], 0, 0, w, h, [&](std::uint32_t rgb) {
        data[(i / w) * stride + i % w] = rgb;
        ++i;
        return true;
    });
    cairo_surface_mark_dirty(img);
    if (n <= 0) std::cerr << "the window cannot be read\n";
    const bool ok = n > 0 && cairo_surface_write_to_png(img, path.c_str()) == CAIRO_STATUS_SUCCESS;
    cairo_surface_destroy(img);
    return ok;
}

// One frame of the --ticks mode, apart so that callgrind can collect it alone.
[[gnu::noinline]] void gui_load_frame(TestRunLoop& loop) { loop.turn_now(); }

// --all: each scene in a process of its own, so that one scene's editor leaves nothing behind.
int run_all(const char* self, double seconds, const std::string& plugin) {
    struct Scene {
        const char* what;
        std::string args;
    };
    std::vector<Scene> scenes;
    for (int panel = 0; panel < 8; ++panel)
        scenes.push_back({kRackOnParams[panel], "--panel " + std::to_string(panel) + " --on"});
    scenes.push_back({"Organ page, rotor turning, no notes", "--page --silent"});
    scenes.push_back({"Reverb Size sweep", "--panel 7 --sweep 'Reverb Size'"});
    scenes.push_back({"EQ Mid Gain sweep", "--panel 2 --on --sweep 'EQ Mid Gain'"});
    scenes.push_back({"at rest (Organ page, Rotary off, no notes)", "--page --silent --rotary-off"});
    int failed = 0;
    for (const Scene& scene : scenes)
        for (const char* scale : {"1.0", "1.75"}) {
            std::printf("== %s, scale %s\n", scene.what, scale);
            std::fflush(stdout);
            std::string command = std::string("'") + self + "' --seconds " + std::to_string(seconds) + " --scale " +
                                  scale + " " + scene.args;
            if (!plugin.empty()) command += " --plugin '" + plugin + "'";
            if (std::system(command.c_str()) != 0) ++failed;
        }
    return failed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    double scale = 1.0;
    double seconds = 10.0;
    bool browser = true, fx = false, silent = false, rotary_off = false, on = false, all = false;
    int panel = -1;
    long ticks = 0;
    std::string sweep_name, png_path;
    std::string plugin_path = QUORLE_CLAP_PATH;
    bool plugin_given = false;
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
        else if (a == "--on")
            on = true;
        else if (a == "--sweep" && i + 1 < argc)
            sweep_name = argv[++i];
        else if (a == "--ticks" && i + 1 < argc)
            ticks = std::atol(argv[++i]);
        else if (a == "--png" && i + 1 < argc)
            png_path = argv[++i];
        else if (a == "--all")
            all = true;
        else if (a == "--plugin" && i + 1 < argc)
            plugin_path = argv[++i], plugin_given = true;
        else {
            std::cerr
                << "usage: " << argv[0]
                << " [--scale S] [--seconds N] [--page] [--fx] [--panel 0-7] [--on] [--silent] [--rotary-off]"
                   " [--sweep NAME] [--ticks N] [--png PATH] [--plugin PATH] | --all [--seconds N] [--plugin PATH]\n";
            return 2;
        }
    }
    if (all) return run_all(argv[0], seconds, plugin_given ? plugin_path : std::string());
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

    // The host's events of block `n`: the chord and the switches with the first block, the
    // swept parameter on every block.
    std::optional<ClapParamInfo> swept;
    std::vector<abi::clap_id> switched_on, switched_off;
    for (const ClapParamInfo& info : plugin->params()) {
        if (info.name == sweep_name) swept = info;
        if (on && panel >= 0 && panel < 8 && info.name == kRackOnParams[panel]) switched_on.push_back(info.id);
        if (rotary_off && info.name == "Rotary On") switched_off.push_back(info.id);
    }
    if (!sweep_name.empty() && !swept) {
        std::cerr << "no parameter named " << sweep_name << "\n";
        return 1;
    }
    auto events_of_block = [&](long n) {
        ClapEvents events;
        if (n == 0) {
            if (!silent)
                for (int key : {48, 55, 60, 64, 67, 72}) events.note_on(0, std::int16_t(key), 0.8);
            for (abi::clap_id id : switched_on) events.param_value(0, id, 1.0);
            for (abi::clap_id id : switched_off) events.param_value(0, id, 0.0);
        }
        if (swept) events.param_value(0, swept->id, sweep_value(*swept, n));
        return events;
    };

    // The editor's frames: how many, and the longest (wall clock).
    long frames = 0;
    double worst_ms = 0.0;
    plugin->run_loop().observe_timers([&](double ms) {
        ++frames;
        worst_ms = std::max(worst_ms, ms);
    });

    const long gui_tid = syscall(SYS_gettid);
    auto save_png = [&] {
        if (!png_path.empty() && !save_editor_png(parent, png_path)) std::cerr << "cannot save " << png_path << "\n";
    };
    if (ticks > 0) {
        // A fixed number of frames, each after one audio block, all on this thread.
        long block = 0;
        for (int i = 0; i < 40; ++i) {  // settle: the first frames after the chord draw everything
            plugin->process(kBlock, events_of_block(block++));
            gui_load_frame(plugin->run_loop());
        }
        save_png();
        frames = 0;
        worst_ms = 0.0;
        const double gui0 = cpu_seconds(thread_stat(gui_tid));
        for (long i = 0; i < ticks; ++i) {
            plugin->process(kBlock, events_of_block(block++));
            gui_load_frame(plugin->run_loop());
        }
        const double gui1 = cpu_seconds(thread_stat(gui_tid));
        std::printf("editor %s%s, scale %.2f, %ld frames without a clock\n", fx ? "on the FX page" : "on its page",
                    panel >= 0 ? (", panel " + std::to_string(panel)).c_str() : "", scale, ticks);
        std::printf("  GUI thread  : %.3f ms per frame (audio included), longest frame %.2f ms\n",
                    1000.0 * (gui1 - gui0) / double(ticks), worst_ms);
        plugin->gui_close();
        plugin->stop_processing();
        return 0;
    }

    // The audio thread: a block every 256 / 48000 s.
    std::atomic<bool> stop{false};
    std::atomic<long> audio_tid{0};
    std::thread audio([&] {
        audio_tid = syscall(SYS_gettid);
        const auto period = std::chrono::duration<double>(kBlock / kRate);
        auto next = Clock::now();
        for (long n = 0; !stop; ++n) {
            plugin->process(kBlock, events_of_block(n));
            next += std::chrono::duration_cast<Clock::duration>(period);
            std::this_thread::sleep_until(next);
        }
    });
    while (audio_tid == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    plugin->run_loop().run_for(500);  // settle
    save_png();

    const std::string server_stat = "/proc/" + std::to_string(server->pid()) + "/stat";
    const double gui0 = cpu_seconds(thread_stat(gui_tid)), audio0 = cpu_seconds(thread_stat(audio_tid));
    const double x0 = cpu_seconds(server_stat);
    frames = 0;
    worst_ms = 0.0;
    const auto t0 = Clock::now();
    plugin->run_loop().run_for(int(seconds * 1000));
    const double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    const double gui1 = cpu_seconds(thread_stat(gui_tid)), audio1 = cpu_seconds(thread_stat(audio_tid));
    const double x1 = cpu_seconds(server_stat);
    const long measured_frames = frames;
    stop = true;
    audio.join();

    std::printf("editor %s%s%s%s, scale %.2f, %.1f s %s\n",
                browser ? "with the browser open" : (fx ? "on the FX page" : "on its page"),
                panel >= 0 ? (", panel " + std::to_string(panel)).c_str() : "", on ? " (effect on)" : "",
                swept ? (", " + swept->name + " swept").c_str() : "", scale, wall,
                silent ? "with no note playing" : "with a chord held");
    std::printf("  GUI thread  : %5.1f %% of a core, %.2f ms per tick, longest tick %.1f ms\n",
                100.0 * (gui1 - gui0) / wall,
                measured_frames > 0 ? 1000.0 * (gui1 - gui0) / double(measured_frames) : 0.0, worst_ms);
    std::printf("  audio thread: %5.1f %% of a core\n", 100.0 * (audio1 - audio0) / wall);
    if (x0 >= 0) std::printf("  X server    : %5.1f %% of a core\n", 100.0 * (x1 - x0) / wall);
    plugin->gui_close();
    plugin->stop_processing();
    return 0;
}
