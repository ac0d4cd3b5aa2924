/* The nine platform plug-ins: their registration names and the registration function each
 * plug-in library exports. The host registers them in the order listed here. */
#ifndef BENCHLY_PLUGINS_H
#define BENCHLY_PLUGINS_H

#include "BenchlyEngine.h"

#if defined(_WIN32)
/* Unlike BENCHLY_ENGINE_API this has no import form, and the declarations below do not carry it. */
#define BENCHLY_PLUGIN_EXPORT __declspec(dllexport)
#else
#define BENCHLY_PLUGIN_EXPORT __attribute__((visibility("default")))
#endif

/* kBenchlyPluginOrder pairs these names with the functions below. The engine looks up registrars
   by name, so each must stay distinct, or two plug-ins would share one registrar. */
#define BENCHLY_PLUGIN_AUDIO_PLAYER "audio_player"
#define BENCHLY_PLUGIN_ALERT_BOX "alert_box"
#define BENCHLY_PLUGIN_WINDOW_CLOSE_HOOK "window_close_hook"
#define BENCHLY_PLUGIN_DESKTOP_NOTIFIER "desktop_notifier"
#define BENCHLY_PLUGIN_SCREEN_INFO "screen_info"
#define BENCHLY_PLUGIN_CRASH_REPORTER "crash_reporter"
#define BENCHLY_PLUGIN_URL_LAUNCHER "url_launcher"
#define BENCHLY_PLUGIN_WINDOW_MANAGER "window_manager"
#define BENCHLY_PLUGIN_WINDOW_SIZE "window_size"

#ifdef __cplusplus
extern "C" {
#endif

/* The signatures must match BenchlyPluginRegisterFunction, since the order table stores their
   addresses. C linkage keeps the symbol names free of C++ mangling, so they do not depend on the
   compiler. */
void benchly_audio_player_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_alert_box_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_window_close_hook_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_desktop_notifier_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_screen_info_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_crash_reporter_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_url_launcher_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_window_manager_plugin_register(BenchlyPluginRegistrar* registrar);
void benchly_window_size_plugin_register(BenchlyPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
