/*
 * Reserves a list entry per slot up front, so staging never allocates.
 */
#include "bridge/core/staged_params.hpp"

namespace bridge::core {

StagedParams::StagedParams(std::size_t count) : slots_(count) { listed_.reserve(count); }

}  // namespace bridge::core
