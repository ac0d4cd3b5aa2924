#pragma once

#include "BenchlyEngine.h"
#include "platform/PlatformRegistrar.h"

#include <QLibrary>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <map>
#include <memory>
#include <string>
#include <vector>

class EmbeddedWindowManager;
class NativeWindowManager;
class ServiceRecorder;
class EngineView;
class QApplication;
class QWidget;
class QWindow;

// The registrar a plug-in registers with: its name, and the services it handed over.
class Engine;
struct BenchlyPluginRegistrar {
    std::string name;
    Engine* engine;
};

// The Qt engine behind the C interface: creates the application object, the view (a native Qt
// window that the host makes a child of its own window), loads the application library and
// runs its entry point with the services the plug-ins registered.
class Engine {
public:
    explicit Engine(const BenchlyEngineProject& project);
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;
    ~Engine();

    // Creates the application object and the view, loads the application library and queues
    // the call of its entry point for the event loop. False, with a line on the error stream,
    // when the view or the library fails.
    bool start(int width, int height);
    bool isRunning() const { return m_running; }
    EngineView* view() const { return m_view.get(); }

    BenchlyPluginRegistrar* registrar(const char* pluginName);
    void provide(BenchlyPluginRegistrar* registrar, BenchlyServiceKind kind, void* service, void (*release)(void*));

    bool handleTopLevelMessage(uintptr_t window, unsigned message, uintptr_t wparam, intptr_t lparam, intptr_t* result);
    void reloadSystemFonts();
    void setNextFrameCallback(BenchlyFrameCallback callback, void* userData);

    // The application's window was shown: when the view cannot show it yet (its host window is
    // still hidden), the first frame is drawn off screen so that the host can show its window.
    void boardShown(QWidget* board);

    // The exit code the application asked for (0 when it did not ask).
    static int requestedExitCode();

private:
    QString resolve(const char* relativePath) const;
    void runEntry();
    void frameDrawn();
    static void exitProcess(int code);
    // The host's window `window` holds the view.
    void attachToHost(uintptr_t window);

    std::string m_assetsPath;
    std::string m_icuDataPath;
    std::string m_appLibraryPath;
    std::string m_entryPoint;
    std::vector<std::string> m_arguments;

    int m_qtArgc = 1;
    char m_programName[8] = "benchly";
    char* m_qtArgv[2] = { m_programName, nullptr };
    QApplication* m_ownApplication = nullptr;
    std::unique_ptr<EngineView> m_view;
    std::unique_ptr<QWindow> m_hostWindow;
    uintptr_t m_hostHandle = 0;
    QLibrary m_appLibrary;
    QFunctionPointer m_entry = nullptr;
    bool m_running = false;
    bool m_entryRan = false;

    std::map<std::string, std::unique_ptr<BenchlyPluginRegistrar>> m_registrars;
    struct Release {
        void (*release)(void*);
        void* service;
    };
    std::vector<Release> m_releases;
    PlatformRegistrar m_services;
    std::unique_ptr<EmbeddedWindowManager> m_windowManager;
#ifdef _WIN32
    std::unique_ptr<NativeWindowManager> m_nativeWindowManager;
#endif
    // Only while a test asks for the services' calls to be recorded.
    std::unique_ptr<ServiceRecorder> m_recorder;

    BenchlyFrameCallback m_frameCallback = nullptr;
    void* m_frameUserData = nullptr;
};
