// Sets or clears an environment variable of the test process, on Linux and Windows alike.
#pragma once

#include <cstdlib>

namespace quorle::test {

// `value` nullptr clears the variable (on Windows an empty value is the same as none).
inline void set_env(const char* name, const char* value) {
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
