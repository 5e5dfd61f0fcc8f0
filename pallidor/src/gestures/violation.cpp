#include "pallidor/src/gestures/violation.hpp"

#include <utility>

namespace quorle::pallidor::gestures {

namespace {
ViolationSink& sink() {
    static ViolationSink s;
    return s;
}
}  // namespace

void set_violation_sink(ViolationSink s) { sink() = std::move(s); }

void report_violation(std::string_view message) {
    if (auto& s = sink()) s(message);
}

}  // namespace quorle::pallidor::gestures
