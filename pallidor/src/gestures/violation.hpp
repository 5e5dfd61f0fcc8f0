// Where the editor's widgets report a violated invariant. Inside a host nothing may stop the
// process: a violation is reported here and the caller carries on with a safe value. The
// editor program points the sink at the host bridge's logger; without a sink the report goes
// nowhere. GUI thread.
#pragma once

#include <functional>
#include <string_view>

namespace quorle::pallidor::gestures {

using ViolationSink = std::function<void(std::string_view message)>;

void set_violation_sink(ViolationSink sink);
void report_violation(std::string_view message);

}  // namespace quorle::pallidor::gestures
