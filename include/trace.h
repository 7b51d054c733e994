#pragma once

// Marks a step of the plug-in with a printf-style format and its arguments.
// The body is empty on purpose: nothing is formatted or written, so a trace
// point costs nothing and its format is never expanded.
inline void Trace(const char* /*format*/, ...) {}
