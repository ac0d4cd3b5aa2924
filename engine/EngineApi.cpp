// The engine's exported C functions over Engine.
#include "BenchlyEngine.h"
#include "Engine.h"
#include "EngineView.h"

#include <iostream>

#ifdef Q_OS_WIN
#include <windows.h>
#endif

// Ties a controller to the engine it was created with and owns that engine from then on, because
// destroying the controller deletes both.
struct BenchlyViewController {
    Engine* engine;
};

extern "C" {

// The handle is the Engine pointer under an opaque type, which is why the other functions cast it
// back. The caller owns it until a view controller is created with it.
BenchlyEngine* benchly_engine_create(const BenchlyEngineProject* project)
{
    if (!project)
        return nullptr;
    return reinterpret_cast<BenchlyEngine*>(new Engine(*project));
}

bool benchly_engine_destroy(BenchlyEngine* engine)
{
    // Deleting null does nothing, so a null engine is harmless here and is only reported by the
    // false result.
    delete reinterpret_cast<Engine*>(engine);
    return engine != nullptr;
}

BenchlyViewController* benchly_view_controller_create(int width, int height, BenchlyEngine* engine)
{
    auto* self = reinterpret_cast<Engine*>(engine);
    // The checks run left to right, so start() is never reached with a null engine or an empty
    // size. When any of them fails no controller takes the engine over, and it stays the caller's
    // to destroy.
    if (!self || width <= 0 || height <= 0 || !self->start(width, height))
        return nullptr;
    return new BenchlyViewController { self };
}

void benchly_view_controller_destroy(BenchlyViewController* controller)
{
    if (!controller)
        return;
    // The engine goes first, while the controller that points to it still exists. After this call
    // the engine handle is dangling too, so benchly_engine_destroy must not follow.
    delete controller->engine;
    delete controller;
}

BenchlyView* benchly_view_controller_get_view(BenchlyViewController* controller)
{
    return controller ? reinterpret_cast<BenchlyView*>(controller->engine->view()) : nullptr;
}

uintptr_t benchly_view_get_native_window(BenchlyView* view)
{
    return view ? uintptr_t(reinterpret_cast<EngineView*>(view)->winId()) : 0;
}

bool benchly_engine_handle_top_level_message(BenchlyEngine* engine, uintptr_t window, unsigned message,
                                             uintptr_t wparam, intptr_t lparam, intptr_t* result)
{
    return engine && reinterpret_cast<Engine*>(engine)->handleTopLevelMessage(window, message, wparam, lparam, result);
}

int benchly_engine_requested_exit_code(void) { return Engine::requestedExitCode(); }

void benchly_engine_reload_system_fonts(BenchlyEngine* engine)
{
    if (engine)
        reinterpret_cast<Engine*>(engine)->reloadSystemFonts();
}

void benchly_engine_set_next_frame_callback(BenchlyEngine* engine, BenchlyFrameCallback callback, void* userData)
{
    if (engine)
        reinterpret_cast<Engine*>(engine)->setNextFrameCallback(callback, userData);
}

BenchlyPluginRegistrar* benchly_engine_get_plugin_registrar(BenchlyEngine* engine, const char* pluginName)
{
    return engine ? reinterpret_cast<Engine*>(engine)->registrar(pluginName) : nullptr;
}

unsigned benchly_get_monitor_dpi(uintptr_t monitor)
{
#ifdef Q_OS_WIN
    // Asked before any Qt object exists, so straight from the system (Windows 8.1 and later).
    using GetDpi = HRESULT(WINAPI*)(HMONITOR, int, UINT*, UINT*);
    // Stays the answer when the library, the function or the call itself fails; 96 DPI is a scale
    // of 100 %.
    unsigned dpi = 96;
    if (HMODULE shcore = LoadLibraryW(L"Shcore.dll")) {
        if (auto get = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(GetProcAddress(shcore, "GetDpiForMonitor")))) {
            UINT x = 0;
            UINT y = 0;
            if (get(reinterpret_cast<HMONITOR>(monitor), 0 /* effective DPI */, &x, &y) == S_OK)
                dpi = x;
        }
        // Released only after the last call through the function pointer, which points into this
        // library.
        FreeLibrary(shcore);
    }
    return dpi;
#else
    // Monitors have no handles of their own here; the host window is placed at 100 %.
    (void)monitor;
    return 96;
#endif
}

void benchly_engine_resync_output_streams(void) { std::ios::sync_with_stdio(); }

void benchly_plugin_registrar_provide(BenchlyPluginRegistrar* registrar, BenchlyServiceKind kind, void* service,
                                      void (*release)(void* service))
{
    // The registrar belongs to the engine that handed it out; find that engine through it.
    if (registrar && service && registrar->engine)
        registrar->engine->provide(registrar, kind, service, release);
}

const char* benchly_plugin_registrar_name(BenchlyPluginRegistrar* registrar)
{
    // The text belongs to the registrar and is valid only as long as it is; a caller that needs it
    // longer has to copy it.
    return registrar ? registrar->name.c_str() : "";
}

} // extern "C"
