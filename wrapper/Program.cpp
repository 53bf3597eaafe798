// Start-up, the worker thread and the end of the program.

#include "wrapper/MainLoop.h"

#include <QApplication>
#include <QCoreApplication>
#include <QGuiApplication>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace vantrel {

namespace {

// The program-wide state, set on the main thread before the worker starts.
struct Instance
{
    std::unique_ptr<InstanceLock> lock;
    int osClass = kOsClassUnsupported;
    std::thread::id mainThread;
    std::unique_ptr<QCoreApplication> app;
    std::unique_ptr<Presenter> presenter;
    std::unique_ptr<MainLoop> loop;
};

// Qt sees the program's name only: the command line is not the program's to read.
int g_qtArgc = 1;
char* g_qtArgv[2] = {nullptr, nullptr};

bool isOffscreen(const QString& platform)
{
    return platform == QLatin1String("offscreen") || platform == QLatin1String("minimal");
}

// The widget application for the message dialog. A display that is named but cannot be
// reached must not end the program: the platform falls back to offscreen, and the
// messages then go to standard error. The installer and the player get the environment
// as it was.
std::unique_ptr<QCoreApplication> makeWidgetApplication()
{
    const char* name = "QT_QPA_PLATFORM";
    const bool wasSet = qEnvironmentVariableIsSet(name);
    const QByteArray was = qgetenv(name);
    QByteArray platforms = was;
    if (platforms.isEmpty()) {
        const QByteArray wayland = qgetenv("WAYLAND_DISPLAY");
        platforms = wayland.isEmpty() ? QByteArray("xcb") : QByteArray("wayland;xcb");
    }
    qputenv(name, platforms + ";offscreen");
    auto app = std::make_unique<QApplication>(g_qtArgc, g_qtArgv);
    if (wasSet)
        qputenv(name, was);
    else
        qunsetenv(name);
    return app;
}

// True to go on, false to end at once with exit code 0.
bool InitInstance(Instance& in, char* programName)
{
    in.lock = std::make_unique<InstanceLock>(lockFilePath());
    if (in.lock->state() == InstanceLock::State::HeldElsewhere)
        return false; // a copy runs: end silently
    if (in.lock->state() == InstanceLock::State::Unusable) {
        std::fprintf(stderr, "%s: the lock file %s cannot be used (%s); going on without it\n", kCaption,
                     lockFilePath().c_str(), in.lock->problem().c_str());
    }

    // Every class this system reports is a supported one: the gate ends nothing here.
    in.osClass = GetOsClass();
    in.mainThread = std::this_thread::get_id();

    // The event loop and the presentation of messages stand for the window class and the
    // hidden window.
    const bool display = hasDisplay();
    if (!QCoreApplication::instance()) {
        static char fallbackName[] = "Vantrel";
        g_qtArgv[0] = programName ? programName : fallbackName;
        if (display)
            in.app = makeWidgetApplication();
        else
            in.app = std::make_unique<QCoreApplication>(g_qtArgc, g_qtArgv);
    }
    const bool dialogs = display && qobject_cast<QApplication*>(QCoreApplication::instance()) &&
                         !isOffscreen(QGuiApplication::platformName());
    in.presenter = dialogs ? makeDialogPresenter() : makeStderrPresenter();
    in.loop = std::make_unique<MainLoop>(*in.presenter);
    if (!in.loop->ready()) {
        in.presenter->present({kRequiresNtText, Icon::Error, false});
        return false;
    }
    return true;
}

} // namespace

int WinMain(int argc, char** argv)
{
    Instance in;
    std::unique_ptr<SystemSeams> seams; // outlives the worker's thread, whatever ends the loop
    std::thread worker;
    std::atomic<bool> workerDone{false};
    int code = 0;
    try {
        if (!InitInstance(in, argc > 0 ? argv[0] : nullptr))
            return 0;
        seams = std::make_unique<SystemSeams>(*in.loop);
        worker = std::thread([s = seams.get(), &workerDone] {
            try {
                WrapperThread(*s);
            } catch (...) {
                s->postQuit(0); // the loop must end whatever happened
            }
            workerDone = true;
        });
        code = in.loop->run();
        if (!in.loop->sessionEnded() || workerDone) {
            worker.join();
            return code;
        }
    } catch (...) {
        try {
            if (in.presenter)
                in.presenter->present({kWrapperExceptionText, Icon::Error, false});
            else
                makeStderrPresenter()->present({kWrapperExceptionText, Icon::Error, false});
        } catch (...) {
        }
        code = 0;
        if (!worker.joinable())
            return code;
    }
    // The session ends while the worker still waits (for the installer): the program lets
    // it end. The worker's thread is left to the end of the process.
    std::fflush(nullptr);
    std::_Exit(code);
}

} // namespace vantrel
