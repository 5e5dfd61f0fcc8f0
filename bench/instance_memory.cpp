// Peak resident memory of a host with N instances of the built CLAP plug-in: the in-repo test
// host loads the library, creates, activates (48 kHz, up to 256 frames) and starts N instances,
// plays a chord on each for half a second, then prints the process's peak and current resident
// set (VmHWM, VmRSS), the latter split into anonymous memory and mapped files (the file part
// depends on what the page cache holds, so compare the anonymous part between builds). Run by
// hand, once per N, and compare:
//   quorle_instance_memory 1; quorle_instance_memory 16
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "hosts/clap_host.hpp"

namespace {

// A "VmHWM:" style line of /proc/self/status in kB, or -1.
long status_kb(const std::string& field) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind(field, 0) == 0) return std::strtol(line.c_str() + field.size(), nullptr, 10);
    }
    return -1;
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1;
    const std::string path = argc > 2 ? argv[2] : QUORLE_CLAP_PATH;
    std::string error;
    auto library = quorle::test::ClapLibrary::open(path, &error);
    if (!library) {
        std::fprintf(stderr, "cannot load %s: %s\n", path.c_str(), error.c_str());
        return 1;
    }
    const long loaded_kb = status_kb("VmHWM:");
    std::vector<std::unique_ptr<quorle::test::ClapInstance>> instances;
    for (int i = 0; i < count; ++i) {
        auto instance = quorle::test::ClapInstance::create(*library);
        if (!instance || !instance->activate(48000.0, 1, 256) || !instance->start_processing()) {
            std::fprintf(stderr, "instance %d failed to start\n", i);
            return 1;
        }
        instances.push_back(std::move(instance));
    }
    quorle::test::ClapEvents chord;
    for (std::int16_t key : {48, 52, 55, 60, 64, 67, 72, 76}) chord.note_on(0, key, 0.8);
    for (auto& instance : instances) {
        (void)instance->process(256, chord);
        for (int b = 0; b < 93; ++b) (void)instance->process(256);  // 0.5 s
    }
    std::printf("instances %d  library loaded %ld kB  peak %ld kB  now %ld kB (anonymous %ld kB, files %ld kB)\n",
                count, loaded_kb, status_kb("VmHWM:"), status_kb("VmRSS:"), status_kb("RssAnon:"),
                status_kb("RssFile:"));
    for (auto& instance : instances) {
        instance->stop_processing();
        instance->deactivate();
    }
    return 0;
}
