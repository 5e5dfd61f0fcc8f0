// Sets or clears an environment variable of the test process, which the plug-in reads (it shares
// the C runtime's environment with the test on both platforms).
#pragma once

#include <cstdlib>

namespace quorle::test {

// `value` null clears the variable.
inline void set_environment_variable(const char* name, const char* value) {
#if defined(_WIN32)
    _putenv_s(name, value ? value : "");
#else
    if (value)
        setenv(name, value, 1);
    else
        unsetenv(name);
#endif
}

}  // namespace quorle::test
