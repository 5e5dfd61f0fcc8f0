#include "bridge/vst3/units.hpp"

#include <map>
#include <string_view>

namespace bridge::vst3 {

UnitTree build_unit_tree(const bridge::params::ParamList& list) {
    UnitTree tree;
    tree.units.push_back(Unit{0, -1, "Root"});
    tree.unit_of_param.reserve(list.size());
    std::map<std::string, std::int32_t, std::less<>> by_path;

    for (const auto& entry : list) {
        const std::string_view path = entry.group;
        if (path.empty()) {
            tree.unit_of_param.push_back(0);
            continue;
        }
        // Check every segment first so that a bad path adds no partial units.
        bool ok = true;
        for (std::size_t start = 0;;) {
            const auto slash = path.find('/', start);
            const auto end = slash == std::string_view::npos ? path.size() : slash;
            if (end == start) ok = false;
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        if (!ok) {
            tree.consistent = false;
            tree.unit_of_param.push_back(0);
            continue;
        }
        std::int32_t parent = 0;
        for (std::size_t start = 0;;) {
            const auto slash = path.find('/', start);
            const auto end = slash == std::string_view::npos ? path.size() : slash;
            const std::string_view prefix = path.substr(0, end);
            auto it = by_path.find(prefix);
            if (it == by_path.end()) {
                const auto id = static_cast<std::int32_t>(tree.units.size());
                tree.units.push_back(Unit{id, parent, std::string(path.substr(start, end - start))});
                it = by_path.emplace(std::string(prefix), id).first;
            }
            parent = it->second;
            if (slash == std::string_view::npos) break;
            start = slash + 1;
        }
        tree.unit_of_param.push_back(parent);
    }
    return tree;
}

}  // namespace bridge::vst3
