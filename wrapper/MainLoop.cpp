// The main thread's event loop, the end of the session and the presentation of the
// worker's messages.

#include "wrapper/MainLoop.h"

#include "platform/files/ReadableText.h"

#include <QMessageBox>
#include <QPointer>
#include <QSocketNotifier>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace vantrel {

namespace {

// The write end of the running loop's session-end channel; the handler only writes a
// byte to it.
volatile sig_atomic_t g_signalWrite = -1;

// Does only signal-safe work: reads the write end once and writes one byte. A failed write on the
// full, non-blocking pipe is ignored, since a byte already waiting wakes the loop just the same.
// errno is restored for the interrupted code.
extern "C" void onSessionEndSignal(int signo)
{
    const int saved = errno;
    const int fd = g_signalWrite;
    if (fd >= 0) {
        const char byte = static_cast<char>(signo);
        [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
    }
    errno = saved;
}

// The message texts end in a line break of their own here and there; a dialog or a line
// on standard error shows them without it.
std::string withoutTrailingBreaks(std::string text)
{
    // Removes any run of CR and LF at the end, e.g. "Done\r\n" becomes "Done"; breaks inside the
    // text stay.
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

class DialogPresenter : public Presenter
{
public:
    bool present(const Request& r) override
    {
        QMessageBox box;
        box.setWindowTitle(QString::fromLatin1(kCaption));
        box.setText(files::readableText(QByteArray::fromStdString(withoutTrailingBreaks(r.text))));
        switch (r.icon) {
        case Icon::None: box.setIcon(QMessageBox::NoIcon); break;
        case Icon::Information: box.setIcon(QMessageBox::Information); break;
        case Icon::Question: box.setIcon(QMessageBox::Question); break;
        case Icon::Error: box.setIcon(QMessageBox::Critical); break;
        }
        if (r.question) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            // With No the default and the escape button, Enter and Esc both answer No.
            box.setDefaultButton(QMessageBox::No);
            box.setEscapeButton(QMessageBox::No);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        // m_box points at the box only while it is shown, so abandon can close it; the QPointer
        // also turns null if the box is destroyed.
        m_box = &box;
        const int result = box.exec();
        m_box = nullptr;
        // abandon ends the box with No, so an abandoned question answers false; a plain message
        // always returns true.
        return r.question ? result == QMessageBox::Yes : true;
    }
    void abandon() override
    {
        if (m_box)
            m_box->done(QMessageBox::No);
    }

private:
    QPointer<QMessageBox> m_box;
};

class StderrPresenter : public Presenter
{
public:
    bool present(const Request& r) override
    {
        std::fprintf(stderr, "%s: %s\n", kCaption, withoutTrailingBreaks(r.text).c_str());
        if (r.question)
            std::fprintf(stderr, "%s: no one can answer without a display: No\n", kCaption);
        std::fflush(stderr);
        // No one can answer on standard error, so a question is printed and answered No, a message
        // answered as OK.
        return !r.question;
    }
};

bool startsWith(const char* s, const char* prefix)
{
    // Compares just the prefix's length, so "offscreen" and any longer value beginning with it
    // both match.
    return std::strncmp(s, prefix, std::strlen(prefix)) == 0;
}

} // namespace

bool hasDisplay()
{
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    if (platform && (startsWith(platform, "offscreen") || startsWith(platform, "minimal")))
        return false;
    const char* x = std::getenv("DISPLAY");
    const char* wayland = std::getenv("WAYLAND_DISPLAY");
    // A variable that is set but empty counts as no display.
    return (x && *x) || (wayland && *wayland);
}

std::unique_ptr<Presenter> makeDialogPresenter()
{
    return std::make_unique<DialogPresenter>();
}

std::unique_ptr<Presenter> makeStderrPresenter()
{
    return std::make_unique<StderrPresenter>();
}

MainLoop::MainLoop(Presenter& presenter) : m_presenter(presenter)
{
    int fds[2];
    // Both ends are non-blocking: the handler never blocks on a full pipe and onSessionSignal can
    // read until empty. On failure m_ready stays false, no handler is installed and run returns 0
    // at once.
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    m_signalRead = fds[0];
    m_signalWrite = fds[1];
    // Set before the handlers are installed, so a signal from then on always finds a channel.
    g_signalWrite = m_signalWrite;
    struct sigaction sa {};
    sa.sa_handler = onSessionEndSignal;
    sigemptyset(&sa.sa_mask);
    // SA_RESTART makes system calls interrupted by SIGTERM or SIGHUP resume instead of failing
    // with EINTR.
    sa.sa_flags = SA_RESTART;
    ::sigaction(SIGTERM, &sa, &m_oldTerm);
    ::sigaction(SIGHUP, &sa, &m_oldHup);
    // Turns the signal's byte into an event on the main thread, where onSessionSignal then runs.
    m_notifier = new QSocketNotifier(m_signalRead, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, [this] { onSessionSignal(); });
    m_ready = true;
}

MainLoop::~MainLoop()
{
    // Waiting requests are answered No before the channel and handlers are taken down.
    finish();
    if (m_ready) {
        ::sigaction(SIGTERM, &m_oldTerm, nullptr);
        ::sigaction(SIGHUP, &m_oldHup, nullptr);
        // Cleared after the old handlers are back, so the handler never writes to a closed
        // descriptor.
        g_signalWrite = -1;
        delete m_notifier;
        ::close(m_signalRead);
        ::close(m_signalWrite);
    }
}

template <typename F> void MainLoop::guarded(F&& f)
{
    try {
        // An exception from f becomes an error message; one from that message is swallowed, so
        // nothing leaves through the Qt event loop.
        f();
    } catch (...) {
        try {
            m_presenter.present({kMsgLoopExceptionText, Icon::Error, false});
        } catch (...) {
        }
    }
}

int MainLoop::run()
{
    if (!m_ready)
        return 0;
    const int code = m_loop.exec();
    // Requests still queued when the loop stops are answered No here, so no waiting thread blocks
    // on them.
    finish();
    return code;
}

void MainLoop::finish()
{
    std::deque<std::unique_ptr<Pending>> left;
    {
        std::lock_guard<std::mutex> g(m_mutex);
        m_ended = true;
        // m_ended is set in the same locked step that empties the queue, so a later request cannot
        // slip in; the answers are given outside the lock.
        left.swap(m_pending);
    }
    for (auto& p : left)
        p->answer.set_value(false);
}

void MainLoop::postQuit(int exitCode)
{
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_ended)
            return;
    }
    // Queued, so the loop is exited on the main thread whichever thread asks.
    QMetaObject::invokeMethod(this, [this, exitCode] { m_loop.exit(exitCode); }, Qt::QueuedConnection);
}

bool MainLoop::request(const Request& r)
{
    auto pending = std::make_unique<Pending>();
    pending->request = r;
    // The future is taken before the request is queued, since drain or finish may set the answer
    // as soon as it is queued.
    std::future<bool> answer = pending->answer.get_future();
    {
        std::lock_guard<std::mutex> g(m_mutex);
        if (m_ended)
            return false;
        m_pending.push_back(std::move(pending));
    }
    QMetaObject::invokeMethod(this, [this] { drain(); }, Qt::QueuedConnection);
    try {
        return answer.get();
    } catch (...) {
        // A promise destroyed without an answer makes get throw broken_promise; that also counts
        // as No.
        return false;
    }
}

void MainLoop::drain()
{
    // One drain empties the whole queue, so drains queued by later requests may find it empty. The
    // lock is released while a request is shown, letting other threads queue more; after the
    // session ends each is answered No unshown.
    for (;;) {
        std::unique_ptr<Pending> p;
        {
            std::lock_guard<std::mutex> g(m_mutex);
            if (m_pending.empty())
                return;
            p = std::move(m_pending.front());
            m_pending.pop_front();
        }
        bool answer = false;
        if (!m_sessionEnded)
            guarded([&] { answer = WrapperWndProc(LoopMessage::Show, &p->request) != 0; });
        p->answer.set_value(answer);
    }
}

void MainLoop::onSessionSignal()
{
    char buf[64];
    // Reads until the pipe is empty, so several signals are handled once.
    while (::read(m_signalRead, buf, sizeof buf) > 0) {
    }
    if (m_sessionEnded)
        return;
    guarded([&] {
        // On consent the session ends: any open dialog is abandoned, its question answering No,
        // and the loop exits with 0.
        if (WrapperWndProc(LoopMessage::QueryEndSession) != 0) {
            WrapperWndProc(LoopMessage::EndSession);
            m_sessionEnded = true;
            m_presenter.abandon();
            m_loop.exit(0);
        }
    });
}

long MainLoop::WrapperWndProc(LoopMessage message, const Request* request)
{
    switch (message) {
    case LoopMessage::QueryEndSession: {
        // Briefly takes m_sessionEndLock, waiting while another thread holds it, then always lets
        // the session end.
        std::lock_guard<std::mutex> g(m_sessionEndLock);
        return 1;
    }
    case LoopMessage::EndSession:
        return 0;
    case LoopMessage::Show:
        // A Show without a request answers 0.
        return request && m_presenter.present(*request) ? 1 : 0;
    }
    return 0;
}

} // namespace vantrel
