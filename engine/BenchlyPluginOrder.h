#pragma once

#include "BenchlyPlugins.h"

// The nine plug-ins in the order the host registers them: services registered earlier are
// there when later plug-ins register.
struct BenchlyPluginEntry {
    const char* name;
    BenchlyPluginRegisterFunction registerWith;
};

inline constexpr BenchlyPluginEntry kBenchlyPluginOrder[] = {
    { BENCHLY_PLUGIN_AUDIO_PLAYER, benchly_audio_player_plugin_register },
    { BENCHLY_PLUGIN_ALERT_BOX, benchly_alert_box_plugin_register },
    { BENCHLY_PLUGIN_WINDOW_CLOSE_HOOK, benchly_window_close_hook_plugin_register },
    { BENCHLY_PLUGIN_DESKTOP_NOTIFIER, benchly_desktop_notifier_plugin_register },
    { BENCHLY_PLUGIN_SCREEN_INFO, benchly_screen_info_plugin_register },
    { BENCHLY_PLUGIN_CRASH_REPORTER, benchly_crash_reporter_plugin_register },
    { BENCHLY_PLUGIN_URL_LAUNCHER, benchly_url_launcher_plugin_register },
    { BENCHLY_PLUGIN_WINDOW_MANAGER, benchly_window_manager_plugin_register },
    { BENCHLY_PLUGIN_WINDOW_SIZE, benchly_window_size_plugin_register },
};
