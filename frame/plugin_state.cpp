#include "plugin_state.h"

HINSTANCE g_hInstance = nullptr;
PluginState* g_loadedPlugin = nullptr;
PluginState* g_boundPlugin = nullptr;
