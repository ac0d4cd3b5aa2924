// A stand-in for the engine, for the host's tests under wine. It shows a plain child window as
// its view, reports the first frame some time after the host asked for it, records what the
// host asks of it, and then pokes the host window with the messages the host must answer
// before it closes the window. BENCHLY_TEST_ENGINE selects a failure: "fail-view" (no view
// controller) or "not-running" (no plug-in registrars).
#define BENCHLY_ENGINE_BUILDING
#include "BenchlyEngine.h"
#include "TestRecord.h"

#include <windows.h>

#include <shellscalingapi.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#ifndef WM_DPICHANGED
#define WM_DPICHANGED 0x02E0
#endif

namespace {

constexpr wchar_t kViewClass[] = L"BenchlyTestEngineView";
constexpr UINT_PTR kFrameTimer = 1;
constexpr UINT kFrameDelayMs = 300;
constexpr UINT kProbeMessage = WM_APP + 1;
// A top-level message the engine claims for itself, with its answer.
constexpr UINT kEngineOwnMessage = WM_APP + 42;
constexpr intptr_t kEngineOwnAnswer = 4242;

// False for every failure when the variable is unset, which is the normal run.
bool failureSelected(const char* failure)
{
    const char* selected = std::getenv("BENCHLY_TEST_ENGINE");
    return selected && std::strcmp(selected, failure) == 0;
}

} // namespace

struct BenchlyPluginRegistrar {
    std::string name;
};

struct BenchlyView {
    HWND window = nullptr;
};

// Owns the registrars and holds the view by value, so pointers handed out for either die with the
// engine. The map stores unique_ptr, which keeps a registrar's address stable for as long as the
// engine lives.
struct BenchlyEngine {
    bool running = false;
    BenchlyFrameCallback frameCallback = nullptr;
    void* frameUserData = nullptr;
    std::map<std::string, std::unique_ptr<BenchlyPluginRegistrar>> registrars;
    BenchlyView view;
};

struct BenchlyViewController {
    BenchlyEngine* engine = nullptr;
};

namespace {

// The way from the window procedure to the engine, as the view window carries no pointer to it.
// Set once a controller is created and cleared when one is destroyed, so it serves one engine at a
// time.
BenchlyEngine* g_engine = nullptr;

// Writes left, top, width and height, not the right and bottom edges.
void recordRect(const char* what, const RECT& rect)
{
    testRecord("%s %ld %ld %ld %ld", what, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top);
}

// Runs from the frame timer. The two visibility lines around the callback show whether the host
// window was still hidden before the first frame and shown by it. GA_ROOT finds the host window
// only once the view has been given a parent; until then it is the view itself.
void reportFrame(HWND view)
{
    HWND root = GetAncestor(view, GA_ROOT);
    RECT window {};
    GetWindowRect(root, &window);
    testRecord("before-frame visible=%d", IsWindowVisible(root) ? 1 : 0);
    recordRect("window", window);
    if (g_engine && g_engine->frameCallback) {
        // Cleared before the call, so each callback fires once and one that the host sets from
        // inside it is kept.
        BenchlyFrameCallback callback = g_engine->frameCallback;
        g_engine->frameCallback = nullptr;
        callback(g_engine->frameUserData);
    }
    testRecord("after-frame visible=%d", IsWindowVisible(root) ? 1 : 0);
    // Posted rather than called, so the probe starts from the message loop after the timer message
    // is done.
    PostMessageW(view, kProbeMessage, 0, 0);
}

// The messages the host must answer, each with what came of it; then the window is closed.
void probeHost(HWND view)
{
    HWND root = GetAncestor(view, GA_ROOT);

    // 640 by 480 is the outer size, frame included. The size messages are handled before the call
    // returns, so the rectangles read next show the host's finished layout.
    SetWindowPos(root, nullptr, 0, 0, 640, 480, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT client {};
    GetClientRect(root, &client);
    RECT child {};
    GetWindowRect(view, &child);
    // Treats the rectangle as two points and moves them from screen to client coordinates. A view
    // that fills the host then records the same four numbers as the client line.
    MapWindowPoints(HWND_DESKTOP, root, reinterpret_cast<POINT*>(&child), 2);
    recordRect("size client", client);
    recordRect("size child", child);

    // Focus is taken away first, so that finding it on the view afterwards can only come from the
    // answer to WM_ACTIVATE.
    SetFocus(nullptr);
    testRecord("activate before focus-on-view=%d", GetFocus() == view ? 1 : 0);
    SendMessageW(root, WM_ACTIVATE, WA_ACTIVE, 0);
    testRecord("activate after focus-on-view=%d", GetFocus() == view ? 1 : 0);

    // 144 is 150 percent of 96 DPI. A host that adopts the suggested rectangle is recorded as 100
    // 50 900 600.
    RECT suggested { 100, 50, 1000, 650 };
    SendMessageW(root, WM_DPICHANGED, MAKEWPARAM(144, 144), reinterpret_cast<LPARAM>(&suggested));
    RECT moved {};
    GetWindowRect(root, &moved);
    recordRect("dpichanged window", moved);

    // Written before the message is sent, as a marker: what the host records in response comes
    // after this line.
    testRecord("colorization-changed");
    SendMessageW(root, 0x0320 /* WM_DWMCOLORIZATIONCOLORCHANGED */, 0, 0);

    SendMessageW(root, WM_FONTCHANGE, 0, 0);
    // 4242 comes back only if the host offers the message to
    // benchly_engine_handle_top_level_message and returns its result.
    testRecord("engine-answer %ld", long(SendMessageW(root, kEngineOwnMessage, 0, 0)));

    // The variable's presence alone keeps the window open. WM_CLOSE is posted so that this
    // function returns before the view can be destroyed.
    if (!std::getenv("BENCHLY_TEST_ENGINE_STAY"))
        PostMessageW(root, WM_CLOSE, 0, 0);
}

LRESULT CALLBACK viewProcedure(HWND window, UINT message, WPARAM wparam, LPARAM lparam)
{
    switch (message) {
    case WM_TIMER:
        if (wparam == kFrameTimer) {
            // Windows timers repeat; without this the frame and the whole probe would come again
            // every 300 ms.
            KillTimer(window, kFrameTimer);
            reportFrame(window);
        }
        return 0;
    case kProbeMessage: probeHost(window); return 0;
    case WM_PAINT: {
        PAINTSTRUCT paint;
        HDC dc = BeginPaint(window, &paint);
        HBRUSH brush = CreateSolidBrush(RGB(0x26, 0x32, 0x38));
        FillRect(dc, &paint.rcPaint, brush);
        DeleteObject(brush);
        EndPaint(window, &paint);
        return 0;
    }
    default: return DefWindowProcW(window, message, wparam, lparam);
    }
}

} // namespace

extern "C" {

BenchlyEngine* benchly_engine_create(const BenchlyEngineProject* project)
{
    testRecord("project assets=%s icu=%s app=%s entry=%s", project->assetsPath, project->icuDataPath,
               project->appLibraryPath, project->entryPoint ? project->entryPoint : "");
    testRecord("argc %d", project->entryArgumentCount);
    for (int i = 0; i < project->entryArgumentCount; ++i)
        testRecord("arg[%d]=%s", i, project->entryArguments[i]);
    return new BenchlyEngine;
}

// For an engine that no controller has taken over; benchly_view_controller_destroy deletes its
// engine itself.
bool benchly_engine_destroy(BenchlyEngine* engine)
{
    testRecord("engine-destroyed");
    delete engine;
    return true;
}

// The engine passes to the controller only on success. On a null return it still belongs to the
// caller.
BenchlyViewController* benchly_view_controller_create(int width, int height, BenchlyEngine* engine)
{
    testRecord("controller %d %d", width, height);
    if (failureSelected("fail-view"))
        return nullptr;
    WNDCLASSW viewClass {};
    viewClass.lpfnWndProc = viewProcedure;
    viewClass.hInstance = GetModuleHandleW(nullptr);
    viewClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    viewClass.lpszClassName = kViewClass;
    RegisterClassW(&viewClass);
    // Created hidden and without a parent; the host gets the handle through
    // benchly_view_get_native_window.
    engine->view.window = CreateWindowExW(0, kViewClass, L"view", WS_POPUP, 0, 0, width, height, nullptr, nullptr,
                                          GetModuleHandleW(nullptr), nullptr);
    if (!engine->view.window)
        return nullptr;
    // With "not-running" the controller and view are still made, but each request for a registrar
    // returns null.
    engine->running = !failureSelected("not-running");
    g_engine = engine;
    return new BenchlyViewController { engine };
}

void benchly_view_controller_destroy(BenchlyViewController* controller)
{
    testRecord("controller-destroyed");
    BenchlyEngine* engine = controller->engine;
    // The window may already be gone, as destroying a parent window destroys its children.
    if (IsWindow(engine->view.window))
        DestroyWindow(engine->view.window);
    g_engine = nullptr;
    delete engine;
    delete controller;
}

BenchlyView* benchly_view_controller_get_view(BenchlyViewController* controller) { return &controller->engine->view; }

uintptr_t benchly_view_get_native_window(BenchlyView* view) { return reinterpret_cast<uintptr_t>(view->window); }

// On false the result is left untouched and the message remains the host's to handle.
bool benchly_engine_handle_top_level_message(BenchlyEngine*, uintptr_t, unsigned message, uintptr_t, intptr_t,
                                             intptr_t* result)
{
    if (message != kEngineOwnMessage)
        return false;
    *result = kEngineOwnAnswer;
    return true;
}

void benchly_engine_reload_system_fonts(BenchlyEngine*) { testRecord("reload-fonts"); }

// The timer starts here, so no frame is reported until the host asks and runs its message loop.
// Asking again before it fires replaces the callback and restarts the delay. SW_SHOWNA shows the
// view without activating it.
void benchly_engine_set_next_frame_callback(BenchlyEngine* engine, BenchlyFrameCallback callback, void* userData)
{
    testRecord("frame-callback-set visible=%d", IsWindowVisible(GetAncestor(engine->view.window, GA_ROOT)) ? 1 : 0);
    engine->frameCallback = callback;
    engine->frameUserData = userData;
    ShowWindow(engine->view.window, SW_SHOWNA);
    SetTimer(engine->view.window, kFrameTimer, kFrameDelayMs, nullptr);
}

BenchlyPluginRegistrar* benchly_engine_get_plugin_registrar(BenchlyEngine* engine, const char* pluginName)
{
    if (!engine->running)
        return nullptr;
    // The first request for a name inserts an empty entry that is filled below; later ones return
    // the same registrar.
    auto& registrar = engine->registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<BenchlyPluginRegistrar>(BenchlyPluginRegistrar { pluginName });
    return registrar.get();
}

unsigned benchly_get_monitor_dpi(uintptr_t monitor)
{
    UINT dpiX = 0;
    UINT dpiY = 0;
    if (GetDpiForMonitor(reinterpret_cast<HMONITOR>(monitor), MDT_EFFECTIVE_DPI, &dpiX, &dpiY) != S_OK)
        dpiX = 96;
    testRecord("monitor-dpi %u", dpiX);
    return dpiX;
}

void benchly_engine_resync_output_streams() { testRecord("resync-output-streams"); }

int benchly_engine_requested_exit_code() { return 0; }

// Only the registrar's name and the kind are recorded; the two pointers are neither kept nor
// called.
void benchly_plugin_registrar_provide(BenchlyPluginRegistrar* registrar, BenchlyServiceKind kind, void*,
                                      void (*)(void*))
{
    testRecord("provide %s %d", registrar->name.c_str(), int(kind));
}

const char* benchly_plugin_registrar_name(BenchlyPluginRegistrar* registrar) { return registrar->name.c_str(); }

} // extern "C"
