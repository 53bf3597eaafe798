#pragma once
// The main thread's side of Vantrel: its event loop (in place of the hidden window and
// its message loop), the presentation of the worker's messages, the end of the session
// and the seams the program uses on a real system.

#include "wrapper/Vantrel.h"

#include <QEventLoop>
#include <QObject>
#include <deque>
#include <future>
#include <memory>
#include <mutex>
#include <signal.h>

class QSocketNotifier;

namespace vantrel {

// A message or question for the user.
struct Request
{
    std::string text;
    Icon icon = Icon::None;
    bool question = false; // Yes/No instead of OK
};

// Shows requests on the main thread. present returns true for Yes (and for OK).
class Presenter
{
public:
    virtual ~Presenter() = default;
    virtual bool present(const Request& request) = 0;
    // The session ends: closes a request on show, which then answers No.
    virtual void abandon() {}
};

// Whether a person can see a window: a display is named and Qt is not told to draw
// offscreen.
bool hasDisplay();
// A Qt dialog with the caption "Vantrel" (needs a QApplication).
std::unique_ptr<Presenter> makeDialogPresenter();
// Standard error; a question is answered No, since no one can answer it.
std::unique_ptr<Presenter> makeStderrPresenter();

// The messages the loop dispatches to `WrapperWndProc`.
enum class LoopMessage {
    QueryEndSession, // the session is about to end: answer 1, it may end
    EndSession,      // the session ends: nothing further
    Show,            // a request of the worker: shown, its answer handed back
};

// The main thread's loop. Construct, run and destroy it on the main thread (a Qt
// application object must exist); postQuit and request may be called from any thread.
class MainLoop : public QObject
{
public:
    explicit MainLoop(Presenter& presenter);
    ~MainLoop() override;

    // False when the loop could not be set up (its session-end channel).
    bool ready() const { return m_ready; }

    // Runs until the quit or the end of the session; returns the exit code.
    int run();
    bool sessionEnded() const { return m_sessionEnded; }

    // Ends the loop with exitCode; ignored once the loop has ended.
    void postQuit(int exitCode);
    // Hands a request to the main thread and waits for its answer. Once the loop has
    // ended, or when it ends before the request is shown, the answer is No.
    bool request(const Request& r);

    // The window procedure: the loop's messages.
    long WrapperWndProc(LoopMessage message, const Request* request = nullptr);

private:
    struct Pending
    {
        Request request;
        std::promise<bool> answer;
    };
    void drain();
    void onSessionSignal();
    void finish();
    template <typename F> void guarded(F&& f);

    Presenter& m_presenter;
    QEventLoop m_loop;
    QSocketNotifier* m_notifier = nullptr;
    int m_signalRead = -1;
    int m_signalWrite = -1;
    struct sigaction m_oldTerm {};
    struct sigaction m_oldHup {};
    bool m_ready = false;
    bool m_sessionEnded = false;
    std::mutex m_sessionEndLock; // entered and left at once when the session is about to end
    std::mutex m_mutex;          // guards m_pending and m_ended
    std::deque<std::unique_ptr<Pending>> m_pending;
    bool m_ended = false;
};

// The seams on this system: dlopen, geteuid, posix_spawn, and the loop for messages and
// the quit.
class SystemSeams : public Seams
{
public:
    explicit SystemSeams(MainLoop& loop) : m_loop(loop) {}
    bool loadLibrary(const std::string& soname, std::string* realFile) override;
    bool isAdministrator() override;
    std::string programFolder() override;
    bool isStartable(const std::string& path) override;
    bool runAndWait(const std::string& path, const std::vector<std::string>& args) override;
    bool startDetached(const std::string& path, const std::vector<std::string>& args) override;
    void show(const std::string& text, Icon icon) override;
    bool ask(const std::string& text) override;
    void postQuit(int exitCode) override;

private:
    MainLoop& m_loop;
};

// The single-instance lock: "Vantrel.lock" in $XDG_RUNTIME_DIR, or "Vantrel-<uid>.lock"
// in the temporary folder.
std::string lockFilePath();
class InstanceLock
{
public:
    enum class State { Held, HeldElsewhere, Unusable };
    explicit InstanceLock(const std::string& path);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    State state() const { return m_state; }
    const std::string& problem() const { return m_problem; }

private:
    int m_fd = -1;
    State m_state = State::Unusable;
    std::string m_problem;
};

} // namespace vantrel
