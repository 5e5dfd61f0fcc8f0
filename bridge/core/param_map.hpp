// The host-facing parameter map: the tree's list in host order, with the 31-bit numeric id
// that hosts see for each string id.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <unordered_map>

#include "bridge/params/param.hpp"

namespace bridge::core {

// h = h * 31 + byte over the id's bytes with 32-bit wrap-around, then bit 31 cleared.
std::uint32_t param_hash(std::string_view id) noexcept;

class ParamMap {
public:
    // Logs an error for every id or hash that repeats (the later entry is then unreachable
    // by that key).
    explicit ParamMap(bridge::params::ParamList list);
    ParamMap(const ParamMap&) = delete;
    ParamMap& operator=(const ParamMap&) = delete;

    const bridge::params::ParamList& entries() const noexcept { return entries_; }
    std::size_t size() const noexcept { return entries_.size(); }
    std::uint32_t hash_at(std::size_t index) const noexcept { return hashes_[index]; }
    // Index into entries(), or -1.
    std::ptrdiff_t index_of_hash(std::uint32_t hash) const noexcept;
    std::ptrdiff_t index_of_id(std::string_view id) const noexcept;
    std::ptrdiff_t index_of_param(const bridge::params::Param* param) const noexcept;
    bool ids_unique() const noexcept { return unique_; }

private:
    bridge::params::ParamList entries_;
    std::vector<std::uint32_t> hashes_;
    std::unordered_map<std::uint32_t, std::size_t> by_hash_;
    std::map<std::string, std::size_t, std::less<>> by_id_;
    std::unordered_map<const bridge::params::Param*, std::size_t> by_param_;
    bool unique_ = true;
};

}  // namespace bridge::core
