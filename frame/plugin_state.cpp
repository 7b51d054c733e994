#include "plugin_state.h"

HINSTANCE g_hInstance = nullptr;
PluginState* g_plugin = nullptr;
PluginState* g_active = nullptr;
