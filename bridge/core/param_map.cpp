/*
 * Builds three lookup tables (hash, string id, parameter pointer) over one list, each giving the
 * index into it. The constructor fills them once and nothing changes them afterwards, so an index
 * stays valid for the map's lifetime.
 */
#include "bridge/core/param_map.hpp"

#include "bridge/core/logger.hpp"

namespace bridge::core {

std::uint32_t param_hash(std::string_view id) noexcept {
    std::uint32_t h = 0;
    // For "ab": 97, then 97 * 31 + 98 = 3105.
    for (unsigned char b : id) h = h * 31u + b;
    return h & 0x7FFFFFFFu;
}

ParamMap::ParamMap(bridge::params::ParamList list) : entries_(std::move(list)) {
    hashes_.reserve(entries_.size());
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const auto& e = entries_[i];
        const std::uint32_t h = param_hash(e.id);
        hashes_.push_back(h);
        // emplace keeps the first entry under a key, so a repeat only clears unique_ and
        // construction goes on.
        if (!by_hash_.emplace(h, i).second) {
            unique_ = false;
            log(LogLevel::Error, "bridge::params", "parameter id hash collides: " + e.id);
        }
        if (!by_id_.emplace(e.id, i).second) {
            unique_ = false;
            log(LogLevel::Error, "bridge::params", "parameter id repeats: " + e.id);
        }
        by_param_.emplace(e.param.param, i);
    }
}

std::ptrdiff_t ParamMap::index_of_hash(std::uint32_t hash) const noexcept {
    auto it = by_hash_.find(hash);
    return it == by_hash_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

std::ptrdiff_t ParamMap::index_of_id(std::string_view id) const noexcept {
    // std::less<> lets the string_view be compared directly, without building a std::string.
    auto it = by_id_.find(id);
    return it == by_id_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

std::ptrdiff_t ParamMap::index_of_param(const bridge::params::Param* param) const noexcept {
    auto it = by_param_.find(param);
    return it == by_param_.end() ? -1 : static_cast<std::ptrdiff_t>(it->second);
}

}  // namespace bridge::core
