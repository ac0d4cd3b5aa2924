/* The engine's C interface: what the benchly host asks of the engine that draws the board.
 *
 * Plain C so that the host and the engine can be built by different compilers and runtimes.
 * Every object is made and released by the engine's own functions; the host never frees
 * anything it got from here, and the engine never frees anything the host handed in (it
 * copies what it keeps). Strings are UTF-8. Native handles travel as integers: on Windows an
 * HWND or HMONITOR, on X11 a window id.
 */
#ifndef BENCHLY_ENGINE_H
#define BENCHLY_ENGINE_H

#include <stdbool.h>
#include <stdint.h>

#if defined(_WIN32)
#if defined(BENCHLY_ENGINE_BUILDING)
#define BENCHLY_ENGINE_API __declspec(dllexport)
#else
#define BENCHLY_ENGINE_API __declspec(dllimport)
#endif
#else
#define BENCHLY_ENGINE_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

typedef struct BenchlyEngine BenchlyEngine;
typedef struct BenchlyViewController BenchlyViewController;
typedef struct BenchlyView BenchlyView;
typedef struct BenchlyPluginRegistrar BenchlyPluginRegistrar;

/* The start description. The three paths are relative to the folder of the executable and
 * may use either slash. An empty or NULL entry point means the application's default one.
 * The arguments are UTF-8, without the program's own path. */
typedef struct BenchlyEngineProject {
    const char* assetsPath;
    const char* icuDataPath;
    const char* appLibraryPath;
    const char* entryPoint;
    int entryArgumentCount;
    const char* const* entryArguments;
} BenchlyEngineProject;

/* Called once, on the host's thread, after the engine has drawn its next frame. */
typedef void (*BenchlyFrameCallback)(void* userData);

/* A plug-in library's registration function, which each plug-in exports. */
typedef void (*BenchlyPluginRegisterFunction)(BenchlyPluginRegistrar* registrar);

/* Makes an engine from the start description (copied). NULL when it cannot. */
BENCHLY_ENGINE_API BenchlyEngine* benchly_engine_create(const BenchlyEngineProject* project);
/* Releases an engine that no view controller has taken over. */
BENCHLY_ENGINE_API bool benchly_engine_destroy(BenchlyEngine* engine);

/* Makes the view (width and height in physical pixels) and starts the engine, which loads the
 * application library and runs its entry point. On success the controller owns the engine;
 * on failure it returns NULL and the engine stays with the caller. */
BENCHLY_ENGINE_API BenchlyViewController* benchly_view_controller_create(int width, int height, BenchlyEngine* engine);
/* Shuts down the view and the engine it owns. */
BENCHLY_ENGINE_API void benchly_view_controller_destroy(BenchlyViewController* controller);
BENCHLY_ENGINE_API BenchlyView* benchly_view_controller_get_view(BenchlyViewController* controller);
BENCHLY_ENGINE_API uintptr_t benchly_view_get_native_window(BenchlyView* view);

/* Offers a message of the host's top-level window to the engine. Returns true when the engine
 * handled it, with its answer in *result. */
BENCHLY_ENGINE_API bool benchly_engine_handle_top_level_message(BenchlyEngine* engine, uintptr_t window,
                                                                unsigned message, uintptr_t wparam, intptr_t lparam,
                                                                intptr_t* result);
BENCHLY_ENGINE_API void benchly_engine_reload_system_fonts(BenchlyEngine* engine);
BENCHLY_ENGINE_API void benchly_engine_set_next_frame_callback(BenchlyEngine* engine, BenchlyFrameCallback callback,
                                                               void* userData);
/* The registrar for the plug-in of that name; NULL while the engine is not running. */
BENCHLY_ENGINE_API BenchlyPluginRegistrar* benchly_engine_get_plugin_registrar(BenchlyEngine* engine,
                                                                               const char* pluginName);

/* The exit code the application asked for when it ended the process (0 when it did not). */
BENCHLY_ENGINE_API int benchly_engine_requested_exit_code(void);

/* The DPI of a monitor (96 is 100 %). */
BENCHLY_ENGINE_API unsigned benchly_get_monitor_dpi(uintptr_t monitor);
/* Re-synchronises the engine's output streams with the process's standard streams, after
 * the host has reopened them onto a console. */
BENCHLY_ENGINE_API void benchly_engine_resync_output_streams(void);

/* For plug-ins: the services a plug-in hands to the engine through its registrar. */
typedef enum BenchlyServiceKind {
    BenchlyServiceWindowManager = 1, /* IWindowManager* */
    BenchlyServiceCrashReporter = 2, /* ICrashReporter* */
    BenchlyServiceDesktopNotifier = 3, /* IDesktopNotifier* */
    BenchlyServiceAlertBox = 4, /* IAlertBox* */
    BenchlyServiceSoundPlayer = 5, /* ISoundPlayer* */
    BenchlyServiceUrlOpener = 6, /* IUrlOpener* */
    BenchlyServiceBadge = 7, /* IBadge* */
    BenchlyServiceAwayMonitor = 8 /* IAwayMonitor* */
} BenchlyServiceKind;

/* Hands a service to the engine, which passes it on to the application. The plug-in keeps
 * owning it: when the engine shuts down, after the application has let go of it, the engine
 * calls `release(service)` (a function of the plug-in's own library) unless it is NULL. */
BENCHLY_ENGINE_API void benchly_plugin_registrar_provide(BenchlyPluginRegistrar* registrar, BenchlyServiceKind kind,
                                                         void* service, void (*release)(void* service));
/* The plug-in name the registrar was asked for. */
BENCHLY_ENGINE_API const char* benchly_plugin_registrar_name(BenchlyPluginRegistrar* registrar);

#ifdef __cplusplus
}
#endif

#endif
