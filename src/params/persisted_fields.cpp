/*
 * Walks a map of saved fields down a static description of the parameter tree and logs the keys
 * that each set would receive. route_fields reports a set's whole map, then derives a smaller map
 * for each nested group or array element and calls itself on it. tree_shape supplies the
 * description, and the two strip helpers do the matching. The parameter objects themselves are not
 * involved.
 */
#include "src/params/persisted_fields.hpp"

#include <string>
#include <vector>

#include "bridge/core/logger.hpp"
#include "kestrune/src/params/fx.hpp"
#include "kestrune/src/params/matrix.hpp"
#include "src/params/quorle_params.hpp"

namespace quorle::params {

using bridge::params::FieldMap;

std::optional<FieldEntry> strip_field_prefix(std::string_view prefix, std::string_view key, std::string_view value) {
    // A key equal to the prefix also matches and leaves an empty name.
    if (!key.starts_with(prefix)) return std::nullopt;
    return FieldEntry{std::string(key.substr(prefix.size())), std::string(value)};
}

std::optional<FieldEntry> strip_field_suffix(std::string_view suffix, std::string_view key, std::string_view value) {
    if (!key.ends_with(suffix)) return std::nullopt;
    // The subtraction cannot wrap, because ends_with has shown that the key is at least as long as
    // the suffix.
    return FieldEntry{std::string(key.substr(0, key.size() - suffix.size())), std::string(value)};
}

namespace {

// The nesting of one parameter set, as far as field routing sees it: the module it logs
// under and its nested groups and arrays in member order.
struct FieldSetShape;

// A group is matched by its prefix, an array by the suffixes "_1" up to its count. The set pointer
// does not own its target, which must outlive it.
struct NestedMember {
    enum class Kind { Group, Array } kind;
    std::string_view prefix;  // groups only
    std::size_t count;        // arrays only
    const FieldSetShape* set;
};

struct FieldSetShape {
    std::string_view target;
    std::vector<NestedMember> members;
};

// The shapes are declared leaf first, because a parent stores the addresses of its children. Being
// static, they are built on the first call and keep those addresses valid afterwards.
const FieldSetShape& tree_shape() {
    using kestrune::params::kFxGroupPrefixes;
    static const FieldSetShape drawbar{kOrganLogTarget, {}};
    static const FieldSetShape fx_leaf{kFxLogTarget, {}};
    static const FieldSetShape mod_slot{kMatrixLogTarget, {}};
    static const FieldSetShape fx = [] {
        FieldSetShape s{kFxLogTarget, {}};
        for (std::string_view prefix : kFxGroupPrefixes)
            s.members.push_back({NestedMember::Kind::Group, prefix, 0, &fx_leaf});
        s.members.push_back({NestedMember::Kind::Array, {}, kestrune::params::kFxSlotCount, &fx_leaf});
        s.members.push_back({NestedMember::Kind::Array, {}, kestrune::params::kFxKindCount, &fx_leaf});
        return s;
    }();
    static const FieldSetShape matrix{kMatrixLogTarget,
                                      {{NestedMember::Kind::Array, {}, kestrune::params::kModSlotCount, &mod_slot}}};
    static const FieldSetShape tree{kOrganLogTarget,
                                    {{NestedMember::Kind::Array, {}, kManualDrawbarCount, &drawbar},
                                     {NestedMember::Kind::Array, {}, kPedalDrawbarCount, &drawbar},
                                     {NestedMember::Kind::Array, {}, kManualDrawbarCount, &drawbar},
                                     {NestedMember::Kind::Group, "fx_", 0, &fx},
                                     {NestedMember::Kind::Group, "mod_", 0, &matrix}}};
    return tree;
}

// Matching does not consume a key, so several members can receive it: "x_1" is reported for the
// tree and then, as "x", once for each of the three drawbar arrays.
void route_fields(const FieldSetShape& set, const FieldMap& fields) {
    // Also prunes the recursion: a member that matched nothing ends here.
    if (fields.empty()) return;
    // No set keeps a field of its own, so every key is unknown here.
    for (const auto& [key, value] : fields) {
        std::string message;
        message.reserve(kUnknownFieldMessagePrefix.size() + key.size() + kUnknownFieldMessageSuffix.size());
        message.append(kUnknownFieldMessagePrefix).append(key).append(kUnknownFieldMessageSuffix);
        bridge::core::log(bridge::core::LogLevel::Trace, set.target, message);
    }
    for (const NestedMember& member : set.members) {
        if (member.kind == NestedMember::Kind::Array) {
            for (std::size_t n = 1; n <= member.count; ++n) {
                // The underscore is part of the match, so "x_11" belongs to element 11 and not to
                // element 1.
                const std::string suffix = "_" + std::to_string(n);
                FieldMap element;
                for (const auto& [key, value] : fields) {
                    if (auto e = strip_field_suffix(suffix, key, value)) element.insert(std::move(*e));
                }
                route_fields(*member.set, element);
            }
        } else {
            FieldMap nested;
            for (const auto& [key, value] : fields) {
                if (auto e = strip_field_prefix(member.prefix, key, value)) nested.insert(std::move(*e));
            }
            route_fields(*member.set, nested);
        }
    }
}

}  // namespace

void load_tree_fields(const FieldMap& fields) { route_fields(tree_shape(), fields); }

}  // namespace quorle::params
