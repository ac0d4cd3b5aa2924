#include "Engine.h"

#include "EmbeddedWindowManager.h"
#include "EngineView.h"
#include "ServiceRecorder.h"
#ifdef _WIN32
#include "NativeWindowManager.h"

#include <windows.h>
#endif
#include "platform/qt/GuardedApplication.h"

#include <QApplication>
#include <QDir>
#include <QTimer>
#include <QWidget>
#include <QWindow>

#include <cstdlib>
#include <iostream>

namespace {

// The application library's entry point (app/main.h).
using AppEntry = int (*)(const PlatformRegistrar* services, int argc, const char* const* argv);
constexpr const char* kDefaultEntryPoint = "benchly_app_main";

std::string copied(const char* text) { return text ? std::string(text) : std::string(); }

Engine* g_engine = nullptr; // the engine whose application runs
int g_requestedExitCode = 0;

void fail(const QString& message) { std::cerr << "benchly engine: " << message.toLocal8Bit().constData() << std::endl; }

} // namespace

Engine::Engine(const BenchlyEngineProject& project)
    : m_assetsPath(copied(project.assetsPath))
    , m_icuDataPath(copied(project.icuDataPath))
    , m_appLibraryPath(copied(project.appLibraryPath))
    , m_entryPoint(copied(project.entryPoint))
{
    for (int i = 0; i < project.entryArgumentCount; ++i)
        m_arguments.push_back(copied(project.entryArguments[i]));
}

Engine::~Engine()
{
    // The application lets go of its windows and of the services when the application object
    // announces its end; the host's message loop never runs Qt's own, so announce it here.
    if (m_entryRan && QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), "aboutToQuit", Qt::DirectConnection);
    if (g_engine == this)
        g_engine = nullptr;
    m_services = PlatformRegistrar {};
    m_windowManager.reset();
#ifdef _WIN32
    m_nativeWindowManager.reset();
#endif
    for (auto release = m_releases.rbegin(); release != m_releases.rend(); ++release)
        release->release(release->service);
    // After the services, whose last events may still reach it.
    m_recorder.reset();
    m_view.reset();
    m_hostWindow.reset();
    delete m_ownApplication;
    // The application library stays loaded: its static objects outlive the engine.
}

QString Engine::resolve(const char* relativePath) const
{
    QString path = QString::fromUtf8(relativePath);
    path.replace(QLatin1Char('\\'), QLatin1Char('/'));
    return QDir(QCoreApplication::applicationDirPath()).filePath(path);
}

bool Engine::start(int width, int height)
{
    if (!QCoreApplication::instance()) {
        auto* application = new GuardedApplication(m_qtArgc, m_qtArgv);
        m_ownApplication = application;
        m_services.eventGuard = application;
    }

    m_appLibrary.setFileName(resolve(m_appLibraryPath.c_str()));
    if (!m_appLibrary.load()) {
        fail(QStringLiteral("cannot load the application library: %1").arg(m_appLibrary.errorString()));
        return false;
    }
    const QByteArray entryName
        = m_entryPoint.empty() ? QByteArray(kDefaultEntryPoint) : QByteArray::fromStdString(m_entryPoint);
    const auto entry = reinterpret_cast<AppEntry>(m_appLibrary.resolve(entryName.constData()));
    if (!entry) {
        fail(QStringLiteral("the application library has no entry point %1").arg(QString::fromLatin1(entryName)));
        return false;
    }

    m_view = std::make_unique<EngineView>();
    const qreal ratio = m_view->devicePixelRatioF();
    m_view->resize(qRound(width / ratio), qRound(height / ratio));
    if (!m_view->windowHandle() || !m_view->windowHandle()->handle()) {
        fail(QStringLiteral("cannot create the view"));
        m_view.reset();
        return false;
    }
    m_view->setExposedCallback([this] { frameDrawn(); });
    m_view->setResizedCallback([this] {
        if (m_windowManager)
            m_windowManager->embed();
    });
    m_running = true;

    // Like every start, the entry point runs from the event loop: by then the host has
    // registered the plug-ins and attached the view.
    m_entry = reinterpret_cast<QFunctionPointer>(entry);
    QTimer::singleShot(0, m_view.get(), [this] { runEntry(); });
    return true;
}

void Engine::runEntry()
{
    m_entryRan = true;
    g_engine = this;
    m_services.exitProcess = &Engine::exitProcess;
    const auto entry = reinterpret_cast<AppEntry>(m_entry);
#ifdef _WIN32
    // The host's native window is the board's window: the one that holds the view by now.
    if (!m_hostHandle) {
        const HWND view = reinterpret_cast<HWND>(m_view->winId());
        const HWND root = GetAncestor(view, GA_ROOT);
        if (root && root != view)
            attachToHost(reinterpret_cast<uintptr_t>(root));
    }
    if (m_services.windowManager && m_hostHandle) {
        m_nativeWindowManager = std::make_unique<NativeWindowManager>(*m_services.windowManager, *m_view, m_hostHandle,
                                                                      [this](QWidget* board) { boardShown(board); });
        m_services.windowManager = m_nativeWindowManager.get();
        if (!m_services.badge)
            m_services.badge = m_nativeWindowManager.get();
        m_view->setResizedCallback([this] { m_nativeWindowManager->embed(); });
    } else
#endif
        if (m_services.windowManager) {
        m_windowManager = std::make_unique<EmbeddedWindowManager>(*m_services.windowManager, *m_view,
                                                                  [this](QWidget* board) { boardShown(board); });
        m_services.windowManager = m_windowManager.get();
    }
    if (const QString file = ServiceRecorder::recordFile(); !file.isEmpty()) {
        m_recorder = std::make_unique<ServiceRecorder>(file);
        m_recorder->wrap(m_services);
    }
    std::vector<const char*> arguments;
    for (const std::string& argument : m_arguments)
        arguments.push_back(argument.c_str());
    const int started = entry(&m_services, int(arguments.size()), arguments.data());
    if (started != 0) {
        // Nothing will ever be drawn, so the host would wait hidden for ever.
        fail(QStringLiteral("the application failed to start (code %1)").arg(started));
        std::exit(EXIT_FAILURE);
    }
}

BenchlyPluginRegistrar* Engine::registrar(const char* pluginName)
{
    if (!m_running || !pluginName)
        return nullptr;
    auto& registrar = m_registrars[pluginName];
    if (!registrar)
        registrar = std::make_unique<BenchlyPluginRegistrar>(BenchlyPluginRegistrar { pluginName, this });
    return registrar.get();
}

void Engine::provide(BenchlyPluginRegistrar*, BenchlyServiceKind kind, void* service, void (*release)(void*))
{
    switch (kind) {
    case BenchlyServiceWindowManager: m_services.windowManager = static_cast<IWindowManager*>(service); break;
    case BenchlyServiceCrashReporter: m_services.crashReporter = static_cast<ICrashReporter*>(service); break;
    case BenchlyServiceDesktopNotifier: m_services.desktopNotifier = static_cast<IDesktopNotifier*>(service); break;
    case BenchlyServiceAlertBox: m_services.alertBox = static_cast<IAlertBox*>(service); break;
    case BenchlyServiceSoundPlayer: m_services.soundPlayer = static_cast<ISoundPlayer*>(service); break;
    case BenchlyServiceUrlOpener: m_services.urlOpener = static_cast<IUrlOpener*>(service); break;
    case BenchlyServiceBadge: m_services.badge = static_cast<IBadge*>(service); break;
    case BenchlyServiceAwayMonitor: m_services.awayMonitor = static_cast<IAwayMonitor*>(service); break;
    default: fail(QStringLiteral("a plug-in provided an unknown service %1").arg(int(kind))); return;
    }
    if (release)
        m_releases.push_back({ release, service });
}

bool Engine::handleTopLevelMessage(uintptr_t window, unsigned message, uintptr_t wparam, intptr_t lparam,
                                   intptr_t* result)
{
    // The first message of the host's window tells the engine which window holds the view.
    if (m_view && window && window != m_hostHandle)
        attachToHost(window);
#ifdef _WIN32
    if (m_nativeWindowManager && window == m_hostHandle)
        return m_nativeWindowManager->handleMessage(message, wparam, lparam, result);
#else
    (void)message;
    (void)wparam;
    (void)lparam;
    (void)result;
#endif
    // Everything else the host's window does itself.
    return false;
}

void Engine::attachToHost(uintptr_t window)
{
    m_hostHandle = window;
    m_hostWindow.reset(QWindow::fromWinId(WId(window)));
    m_view->windowHandle()->setParent(m_hostWindow.get());
    m_view->move(0, 0);
    m_view->show();
}

void Engine::exitProcess(int code)
{
    g_requestedExitCode = code;
#ifdef _WIN32
    // The host's window closes without asking the application again; the host's message loop
    // ends when it is gone, and the engine with it.
    if (g_engine && g_engine->m_nativeWindowManager) {
        g_engine->m_nativeWindowManager->closeForExit();
        return;
    }
#endif
    QCoreApplication::exit(code);
}

int Engine::requestedExitCode() { return g_requestedExitCode; }

void Engine::reloadSystemFonts()
{
    // The widgets take up the system's fonts again.
    if (qobject_cast<QApplication*>(QCoreApplication::instance()))
        QApplication::setFont(QApplication::font());
}

void Engine::setNextFrameCallback(BenchlyFrameCallback callback, void* userData)
{
    m_frameCallback = callback;
    m_frameUserData = userData;
    if (m_view && m_view->isExposed())
        m_view->requestFrame();
}

void Engine::boardShown(QWidget* board)
{
    if (!m_frameCallback || (m_view && m_view->isExposed()))
        return;
    // Paints the application's window once, off screen.
    board->grab();
    frameDrawn();
}

void Engine::frameDrawn()
{
    if (!m_frameCallback)
        return;
    BenchlyFrameCallback callback = m_frameCallback;
    void* userData = m_frameUserData;
    m_frameCallback = nullptr;
    m_frameUserData = nullptr;
    // After the paint that is under way.
    QTimer::singleShot(0, m_view.get(), [callback, userData] { callback(userData); });
}
