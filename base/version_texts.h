#pragma once

// The version texts of the DLL's and the menu server's version resources,
// which Windows shows in a file's properties. A release build (at its tag)
// gives the text that the plug-in's information record gives the host; any
// other build adds its name (build_version.h, which the build writes from
// what git describes) and is marked a pre-release, so that a zip of later
// work does not pass for the release.

#include "build_version.h"

#if BUILD_IS_RELEASE
#define VERSION_TEXT "Ver 0.001b"
#define VERSION_FILE_FLAGS 0
#else
#define VERSION_TEXT "Ver 0.001b (" BUILD_VERSION ")"
#define VERSION_FILE_FLAGS VS_FF_PRERELEASE
#endif
