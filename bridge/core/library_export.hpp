// Marks a symbol the plug-in library exports to hosts. Everything else stays inside the
// library: hidden by default on Linux, and on Windows only marked symbols are exported once
// any symbol is.
#pragma once

#if defined(_WIN32)
#define QUORLE_EXPORT __declspec(dllexport)
#else
#define QUORLE_EXPORT __attribute__((visibility("default")))
#endif
