// Peak resident memory of a host with N instances of the built CLAP plug-in: the in-repo test
// host loads the library, creates, activates (48 kHz, up to 256 frames) and starts N instances,
// plays a chord on each for half a second, then prints the process's peak and current resident
// set (VmHWM, VmRSS), the latter split into anonymous memory and mapped files (the file part
// depends on what the page cache holds, so compare the anonymous part between builds). Run by
// hand, once per N, and compare:
//   quorle_instance_memory 1; quorle_instance_memory 16
// With --maps (after N) it also lists the resident memory per mapped file and the anonymous rest
// (from /proc/self/smaps), largest first: which libraries the host has mapped.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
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

// Resident kB per mapping name ("[anonymous]" for memory of no file), largest first.
void print_resident_mappings() {
    std::ifstream in("/proc/self/smaps");
    std::map<std::string, long> kb_by_name;
    std::string line, name;
    while (std::getline(in, line)) {
        const auto space = line.find(' ');
        if (space != std::string::npos && line.find('-') < space) {
            // A mapping's header: address, permissions, offset, device, inode, then the name.
            std::istringstream fields(line);
            std::string skip;
            for (int f = 0; f < 5; ++f) fields >> skip;
            std::getline(fields >> std::ws, name);
            if (name.empty()) name = "[anonymous]";
        } else if (line.rfind("Rss:", 0) == 0) {
            kb_by_name[name] += std::strtol(line.c_str() + 4, nullptr, 10);
        }
    }
    std::vector<std::pair<long, std::string>> sorted;
    for (const auto& [n, kb] : kb_by_name)
        if (kb > 0) sorted.emplace_back(kb, n);
    std::sort(sorted.rbegin(), sorted.rend());
    for (const auto& [kb, n] : sorted) std::printf("%8ld kB  %s\n", kb, n.c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int count = argc > 1 ? std::max(0, std::atoi(argv[1])) : 1;
    const bool maps = argc > 2 && std::string(argv[2]) == "--maps";
    const int path_arg = maps ? 3 : 2;
    const std::string path = argc > path_arg ? argv[path_arg] : QUORLE_CLAP_PATH;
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
    if (maps) print_resident_mappings();
    for (auto& instance : instances) {
        instance->stop_processing();
        instance->deactivate();
    }
    return 0;
}
