// The Windows desktop services against the real system (wine in the test run): the chime through
// PlaySoundW, the URL opener's refusals, the tray notifier's events, the alert box, the task-bar
// overlay on a real top-level window, "Start at login" in the registry, and where the settings, the crash
// outbox and the time log live. Runs on the windows platform plug-in, so the tray is the real one.
#include "core/desktop/Autostart.h"
#include "core/records/SettingsApp.h"
#include "platform/qt/OutboxCrashReporter.h"
#include "platform/qt/QtAlertBox.h"
#include "platform/qt/TrayDesktopNotifier.h"
#include "platform/win/TaskbarOverlay.h"
#include "platform/win/WinSoundPlayer.h"
#include "platform/win/WinUrlOpener.h"
#include "gui/screens/HomeController.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QPixmap>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

#include <windows.h>

#include <knownfolders.h>
#include <objbase.h>
#include <shlobj.h>

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace {

const wchar_t kRunKey[] = L"Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const wchar_t kRunValue[] = L"Benchly";

QString knownFolder(REFKNOWNFOLDERID id)
{
    PWSTR path = nullptr;
    QString folder;
    if (SUCCEEDED(SHGetKnownFolderPath(id, KF_FLAG_DEFAULT, nullptr, &path)))
        folder = QString::fromWCharArray(path);
    CoTaskMemFree(path);
    return folder;
}

// The Run value as the registry holds it: nullopt when absent, else its type and text.
std::optional<std::pair<DWORD, std::wstring>> runValue()
{
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kRunKey, 0, KEY_QUERY_VALUE, &key) != ERROR_SUCCESS)
        return std::nullopt;
    DWORD type = 0;
    wchar_t data[1024] = {};
    DWORD size = sizeof(data) - sizeof(wchar_t);
    const LSTATUS status = RegQueryValueExW(key, kRunValue, nullptr, &type, reinterpret_cast<BYTE*>(data), &size);
    RegCloseKey(key);
    if (status != ERROR_SUCCESS)
        return std::nullopt;
    return std::make_pair(type, std::wstring(data));
}

QString sameForm(const QString& path) { return QDir::cleanPath(QDir::fromNativeSeparators(path)).toLower(); }

TEST(DesktopServicesTest, TheChimeGoesToPlaySound)
{
    WinSoundPlayer player;
    ASSERT_TRUE(QFile::exists(QStringLiteral(":/assets/audio/notify2.wav")));
    // Taken by PlaySoundW. Asynchronous: the answer means the sound was read and accepted, not
    // that it was heard (wine, with no wave output device, accepts it all the same).
    EXPECT_TRUE(player.start(QStringLiteral(":/assets/audio/notify2.wav")));
    // The qrc: form that the application hands over, and a second sound replacing the first.
    EXPECT_TRUE(player.start(QStringLiteral("qrc:/assets/audio/notify2.wav")));
    EXPECT_FALSE(player.start(QStringLiteral(":/assets/audio/missing.wav")));
    player.play(QStringLiteral(":/assets/audio/notify2.wav"));
}

TEST(DesktopServicesTest, TheUrlOpenerRefusesAnythingButWebAddresses)
{
    WinUrlOpener opener;
    // Every one of these would start a program or open a document through the shell.
    for (const char* url :
         { "file:///C:/windows/system32/cmd.exe", "C:\\windows\\notepad.exe", "notepad.exe", "ms-settings:display",
           "mailto:someone@benchly.invalid", "javascript:alert(1)", "shell:startup", "https://", "" })
        EXPECT_FALSE(opener.open(QUrl(QString::fromLatin1(url)))) << url;
}

TEST(DesktopServicesTest, TheTrayNotifierReportsShownThenClosedWhenItsTimeEnds)
{
    TrayDesktopNotifier notifier({}, 300);
    ASSERT_TRUE(notifier.setup(QStringLiteral("dev.benchly.Benchly"), QStringLiteral("requireCreate")));
    EXPECT_EQ(notifier.appId(), QStringLiteral("dev.benchly.Benchly"));
    EXPECT_FALSE(notifier.trayIcon().isNull());

    std::vector<NotificationEvent> first;
    std::vector<NotificationEvent> second;
    notifier.show(QStringLiteral("User Ann is online"), {},
                  [&](NotificationEvent event, const QString&) { first.push_back(event); });
    EXPECT_EQ(first, std::vector { NotificationEvent::Shown });
    // The next message replaces the open one, which is closed.
    notifier.show(QStringLiteral("User Bob is online"), {},
                  [&](NotificationEvent event, const QString&) { second.push_back(event); });
    EXPECT_EQ(first, (std::vector { NotificationEvent::Shown, NotificationEvent::Closed }));
    EXPECT_EQ(second, std::vector { NotificationEvent::Shown });
    EXPECT_TRUE(QTest::qWaitFor([&] { return second.size() == 2; }, 5000));
    EXPECT_EQ(second, (std::vector { NotificationEvent::Shown, NotificationEvent::Closed }));
    // Nothing more arrives once it is closed.
    QTest::qWait(400);
    EXPECT_EQ(second.size(), 2u);
    EXPECT_EQ(first.size(), 2u);
}

TEST(DesktopServicesTest, TheAlertBoxIsAWindowOfItsOwnUntilOkIsPressed)
{
    QtAlertBox alertBox;
    int closed = 0;
    alertBox.show(QStringLiteral("User Ann is online"), {}, [&] { ++closed; });
    QPointer<QMessageBox> box;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* candidate = qobject_cast<QMessageBox*>(widget); candidate && candidate->isVisible())
            box = candidate;
    }
    ASSERT_TRUE(box);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    const auto window = reinterpret_cast<HWND>(box->winId());
    EXPECT_TRUE(IsWindowVisible(window));
    wchar_t title[64] = {};
    GetWindowTextW(window, title, 64);
    EXPECT_EQ(std::wstring(title), std::wstring(L"User Ann is online"));
    EXPECT_EQ(closed, 0);
    box->button(QMessageBox::Ok)->click();
    EXPECT_TRUE(QTest::qWaitFor([&] { return box.isNull(); }, 2000));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(closed, 1);
}

class TopLevelWindow {
public:
    TopLevelWindow()
    {
        m_window = CreateWindowExW(0, L"STATIC", L"Benchly overlay test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200,
                                   100, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
    }
    ~TopLevelWindow()
    {
        if (m_window)
            DestroyWindow(m_window);
    }
    HWND handle() const { return m_window; }

private:
    HWND m_window = nullptr;
};

TEST(DesktopServicesTest, TheOverlayIsARedDiscWithTheLabelInWhite)
{
    HICON icon = TaskbarOverlay::makeIcon(L"1");
    ASSERT_NE(icon, nullptr);
    const QImage image = QImage::fromHICON(icon).convertToFormat(QImage::Format_ARGB32);
    DestroyIcon(icon);
    ASSERT_EQ(image.size(), QSize(32, 32));
    int red = 0;
    int white = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QColor c = image.pixelColor(x, y);
            if (c.alpha() == 255 && c.red() == 0xF4 && c.green() == 0x43 && c.blue() == 0x36)
                ++red;
            else if (c.alpha() == 255 && c.red() > 0xF0 && c.green() > 0xF0 && c.blue() > 0xF0)
                ++white;
        }
    }
    EXPECT_GT(red, 500); // most of the disc (pi * 16^2 is about 800 pixels)
    EXPECT_GT(white, 10); // the "1"
    EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0); // the corners outside the disc are clear
    EXPECT_EQ(image.pixelColor(31, 31).alpha(), 0);
}

TEST(DesktopServicesTest, TheOverlayWaitsForTheTaskBarButtonOfARealWindow)
{
    TopLevelWindow window;
    ASSERT_NE(window.handle(), nullptr);
    TaskbarOverlay overlay(window.handle());
    // Before the task bar has made the button, the label is kept and not taken.
    EXPECT_FALSE(overlay.setLabel(L"1"));
    EXPECT_NE(TaskbarOverlay::taskbarButtonCreatedMessage(), 0u);
    overlay.onTaskbarButtonCreated();
    // Now the task bar answers. (Wine's task-bar list accepts the overlay without drawing it,
    // and wine never sends "TaskbarButtonCreated", hence the call above.)
    EXPECT_TRUE(overlay.setLabel(L"1"));
    EXPECT_TRUE(overlay.setLabel(L"1"));
    EXPECT_TRUE(overlay.setLabel(L""));
}

TEST(DesktopServicesTest, StartAtLoginWritesAndRemovesTheRunValue)
{
    const auto before = runValue();
    const QString program = QStringLiteral("C:/Program Files/Benchly Test/benchly.exe");

    ASSERT_TRUE(Autostart::setEnabled(true, program));
    EXPECT_TRUE(Autostart::isEnabled());
    const auto written = runValue();
    ASSERT_TRUE(written.has_value());
    EXPECT_EQ(written->first, DWORD(REG_SZ));
    // The path in quotes, as the shell runs it with its space.
    EXPECT_EQ(written->second, std::wstring(L"\"C:\\Program Files\\Benchly Test\\benchly.exe\""));

    ASSERT_TRUE(Autostart::setEnabled(false));
    EXPECT_FALSE(Autostart::isEnabled());
    EXPECT_FALSE(runValue().has_value());
    // Removing what is not there is no failure.
    EXPECT_TRUE(Autostart::setEnabled(false));

    if (before) { // put back a value that was there before the test
        HKEY key = nullptr;
        if (RegCreateKeyExW(HKEY_CURRENT_USER, kRunKey, 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key, nullptr)
            == ERROR_SUCCESS) {
            RegSetValueExW(key, kRunValue, 0, before->first, reinterpret_cast<const BYTE*>(before->second.c_str()),
                           DWORD((before->second.size() + 1) * sizeof(wchar_t)));
            RegCloseKey(key);
        }
    }
}

TEST(DesktopServicesTest, SettingsAndCrashOutboxLiveInTheRoamingProfileAndTheLogInDocuments)
{
    const QString roaming = knownFolder(FOLDERID_RoamingAppData);
    const QString documents = knownFolder(FOLDERID_Documents);
    ASSERT_FALSE(roaming.isEmpty());
    ASSERT_FALSE(documents.isEmpty());

    EXPECT_EQ(sameForm(SettingsApp::defaultFilePath()), sameForm(roaming + QStringLiteral("/benchly/benchly.ini")));
    // The application's name (set at start) names the outbox's folder.
    EXPECT_EQ(sameForm(OutboxCrashReporter::defaultOutboxDir()),
              sameForm(roaming + QStringLiteral("/benchly/crash-outbox")));
    OutboxCrashReporter reporter;
    reporter.init({});
    EXPECT_EQ(sameForm(reporter.outboxDir()), sameForm(roaming + QStringLiteral("/benchly/crash-outbox")));
    // The box files lie directly in Documents, with no folder of their own.
    EXPECT_EQ(sameForm(HomeController::documentsFolder()), sameForm(documents));
}

} // namespace

int main(int argc, char** argv)
{
    CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // The windows platform (not offscreen): the tray and the windows are the system's.
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("benchly"));
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
