// The main thread's loop: the worker's messages shown on the main thread, the quit, the
// end of the session while the installer is awaited, and the dispatch guard.

#include "tests/wrapper/FakeSeams.h"
#include "wrapper/MainLoop.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QTimer>
#include <gtest/gtest.h>
#include <condition_variable>
#include <csignal>
#include <deque>
#include <mutex>
#include <thread>

namespace {

// Answers requests in order and records them with the thread they were shown on.
struct RecordingPresenter : vantrel::Presenter
{
    std::deque<bool> answers;
    int throwFirst = 0; // so many presentations throw
    std::vector<std::string> shown;
    std::vector<std::thread::id> threads;
    // While throwFirst is above 0 it counts down and throws before recording, so a failed
    // presentation leaves nothing in shown or threads.
    bool present(const vantrel::Request& r) override
    {
        if (throwFirst > 0) {
            --throwFirst;
            throw std::runtime_error("dialog failed");
        }
        shown.push_back(std::string(FakeSeams::iconName(r.icon)) + ": " + r.text);
        threads.push_back(std::this_thread::get_id());
        // With no queued answer a question gets No and a message reports true.
        if (answers.empty())
            return !r.question;
        const bool a = answers.front();
        answers.pop_front();
        return a;
    }
};

// The fake system, with the questions, messages and the quit going through the loop.
struct LoopSeams : FakeSeams
{
    // The loop is held by reference, so it must outlive the seams; each test declares the loop
    // first.
    explicit LoopSeams(vantrel::MainLoop& l) : loop(l) {}
    vantrel::MainLoop& loop;
    // Each override logs through FakeSeams first, so seams.log still traces the flow, then passes
    // the request to the loop, which presents it on the thread running loop.run().
    void show(const std::string& text, vantrel::Icon icon) override
    {
        FakeSeams::show(text, icon);
        loop.request({text, icon, false});
    }
    bool ask(const std::string& text) override
    {
        FakeSeams::ask(text);
        // ask returns the loop's answer, so the worker's call waits until the main thread has
        // presented the question.
        return loop.request({text, vantrel::Icon::Question, true});
    }
    void postQuit(int exitCode) override
    {
        FakeSeams::postQuit(exitCode);
        // Passing the quit on is what makes loop.run() return with this code.
        loop.postQuit(exitCode);
    }
};

// Reads the installed disposition without changing it (null new action), so the test can compare
// handlers before and after the loop.
void (*currentHandler(int signo))(int)
{
    struct sigaction sa {};
    ::sigaction(signo, nullptr, &sa);
    return sa.sa_handler;
}

} // namespace

TEST(VantrelLoop, TheWorkersQuestionIsAnsweredOnTheMainThread)
{
    RecordingPresenter presenter;
    presenter.answers = {true};
    vantrel::MainLoop loop(presenter);
    ASSERT_TRUE(loop.ready());
    LoopSeams seams(loop);
    seams.missing.insert("libjpeg.so.62");
    seams.installer = [&seams] { seams.missing.clear(); };
    // The flow runs off the main thread; loop.run() on the test thread presents its requests until
    // the worker's quit ends it.
    std::thread worker([&] { vantrel::WrapperThread(seams); });
    EXPECT_EQ(loop.run(), 0);
    worker.join();
    EXPECT_FALSE(loop.sessionEnded());
    ASSERT_EQ(presenter.shown.size(), 1u);
    EXPECT_EQ(presenter.shown[0], "question: " + vantrel::installerQuestion("/media/disc/Install/setup"));
    EXPECT_EQ(presenter.threads[0], std::this_thread::get_id());
    EXPECT_EQ(seams.log.back(), "quit 0");
    // The question answered Yes lets the installer clear the missing library, so the player starts
    // just before the quit.
    EXPECT_EQ(seams.log[seams.log.size() - 2], "start /media/disc/Pivash [/S] [AUTORUN]");
}

TEST(VantrelLoop, TheSessionEndsWhileTheInstallerIsAwaited)
{
    for (const int signo : {SIGTERM, SIGHUP}) {
        SCOPED_TRACE(signo);
        // Read before the loop exists, so that once the loop's scope ends the test can check the
        // loop put this handler back.
        const auto before = currentHandler(signo);
        RecordingPresenter presenter;
        presenter.answers = {true};
        std::mutex m;
        std::condition_variable cv;
        bool released = false;
        {
            vantrel::MainLoop loop(presenter);
            ASSERT_TRUE(loop.ready());
            LoopSeams seams(loop);
            seams.missing.insert("libQt6Widgets.so.6");
            // The installer runs until the test lets it go; the session ends meanwhile.
            seams.installer = [&] {
                ::kill(::getpid(), signo);
                // The installer holds the worker here until the main thread sets released; the
                // predicate form also covers a notify sent before the wait begins.
                std::unique_lock<std::mutex> g(m);
                cv.wait(g, [&] { return released; });
            };
            std::thread worker([&] { vantrel::WrapperThread(seams); });
            // run returns while the worker is still inside the installer, because the signal ended
            // the session.
            EXPECT_EQ(loop.run(), 0);
            EXPECT_TRUE(loop.sessionEnded());
            {
                std::lock_guard<std::mutex> g(m);
                // Set under the lock so the waiting predicate sees it once notified.
                released = true;
            }
            cv.notify_all();
            // The worker goes on without a person: its failure text is answered at once and
            // its quit is ignored.
            worker.join();
            // The seams still log the quit even though the loop, already ended, ignores it.
            EXPECT_EQ(seams.log.back(), "quit 0");
        }
        EXPECT_EQ(presenter.shown.size(), 1u); // the question only
        // The inner scope has destroyed the loop, so the disposition must be back to the one read
        // at the start.
        EXPECT_EQ(currentHandler(signo), before);
    }
}

TEST(VantrelLoop, AnExceptionInTheDispatchIsShownAndTheLoopGoesOn)
{
    RecordingPresenter presenter;
    // The first presentation throws; the loop then shows its own error message in its place and
    // answers that request No, and the loop keeps running for the second request.
    presenter.throwFirst = 1;
    vantrel::MainLoop loop(presenter);
    ASSERT_TRUE(loop.ready());
    // Both start at the opposite of what is expected, so the checks prove that request wrote them.
    bool firstAnswer = true;
    bool secondAnswer = false;
    std::thread worker([&] {
        firstAnswer = loop.request({"first", vantrel::Icon::None, true});
        secondAnswer = loop.request({"second", vantrel::Icon::None, false});
        loop.postQuit(0);
    });
    EXPECT_EQ(loop.run(), 0);
    // Joined before the answers are read, since the worker thread writes them.
    worker.join();
    EXPECT_FALSE(firstAnswer);
    EXPECT_TRUE(secondAnswer);
    EXPECT_EQ(presenter.shown,
              (std::vector<std::string>{std::string("error: ") + vantrel::kMsgLoopExceptionText, "plain: second"}));
}

TEST(VantrelLoop, WithoutADisplayMessagesGoToStandardErrorAndQuestionsAreAnsweredNo)
{
    auto presenter = vantrel::makeStderrPresenter();
    testing::internal::CaptureStderr();
    // Messages report true; the question that follows is answered No.
    const bool failed = presenter->present({vantrel::kInstallationFailedText, vantrel::Icon::Information, false});
    const bool asked = presenter->present({vantrel::installerQuestion("/d/Install/setup"), vantrel::Icon::Question, true});
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(failed);
    EXPECT_FALSE(asked);
    EXPECT_NE(err.find("Vantrel: Installation of required components failed. Slide show cannot run\n"),
              std::string::npos);
    // Each message ends with a plain newline, never a carriage return.
    EXPECT_EQ(err.find('\r'), std::string::npos);
    EXPECT_NE(err.find("\"/d/Install/setup\""), std::string::npos);
    EXPECT_NE(err.find(": No"), std::string::npos);
}

TEST(VantrelLoop, ADisplayIsOneAPersonCanSee)
{
    // DISPLAY with the offscreen platform counts as no display; removing the platform makes
    // DISPLAY count, and WAYLAND_DISPLAY alone also counts.
    qputenv("DISPLAY", ":5");
    qunsetenv("WAYLAND_DISPLAY");
    qputenv("QT_QPA_PLATFORM", "offscreen");
    EXPECT_FALSE(vantrel::hasDisplay());
    qunsetenv("QT_QPA_PLATFORM");
    EXPECT_TRUE(vantrel::hasDisplay());
    qunsetenv("DISPLAY");
    EXPECT_FALSE(vantrel::hasDisplay());
    qputenv("WAYLAND_DISPLAY", "wayland-0");
    EXPECT_TRUE(vantrel::hasDisplay());
    // QT_QPA_PLATFORM is set back to offscreen so the dialog test that follows needs no real
    // screen.
    qputenv("QT_QPA_PLATFORM", "offscreen");
}

TEST(VantrelLoop, TheDialogCarriesTheCaptionAndTheButtonsOfEachRequest)
{
    auto presenter = vantrel::makeDialogPresenter();
    struct Seen
    {
        QString title, text;
        QMessageBox::StandardButtons buttons;
        QMessageBox::Icon icon = QMessageBox::NoIcon;
    } seen;
    // Answers the dialog on show with the given button and records what it showed.
    const auto answerWith = [&seen](QMessageBox::StandardButton button) {
        QTimer::singleShot(0, [&seen, button] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            // A failed ASSERT here leaves only the lambda, not the test.
            ASSERT_NE(box, nullptr);
            seen = {box->windowTitle(), box->text(), box->standardButtons(), box->icon()};
            box->button(button)->click();
        });
    };
    answerWith(QMessageBox::Yes);
    EXPECT_TRUE(presenter->present({vantrel::installerQuestion("/d/Install/setup"), vantrel::Icon::Question, true}));
    EXPECT_EQ(seen.title, QStringLiteral("Vantrel"));
    EXPECT_TRUE(seen.text.contains(QStringLiteral("\"/d/Install/setup\"")));
    EXPECT_EQ(seen.buttons, QMessageBox::Yes | QMessageBox::No);

    // A disc folder named in Latin-1 is shown with its letters; UTF-8 stays as it is.
    for (const auto& [folder, shown] : {std::pair<std::string, QString>{"/d/caf\xe9", QStringLiteral("/d/caf\u00e9")},
                                        {"/d/caf\xc3\xa9 \x80", QStringLiteral("/d/caf\u00e9 \u20ac")}}) {
        // In the second folder a UTF-8 é is expected unchanged while the lone byte 0x80 is
        // expected as U+20AC.
        answerWith(QMessageBox::Yes);
        EXPECT_TRUE(presenter->present({vantrel::installerQuestion(folder + "/setup"), vantrel::Icon::Question, true}));
        EXPECT_TRUE(seen.text.contains("\"" + shown + "/setup\"")) << seen.text.toStdString();
    }

    answerWith(QMessageBox::No);
    EXPECT_FALSE(presenter->present({"Run it?", vantrel::Icon::Question, true}));

    answerWith(QMessageBox::Ok);
    EXPECT_TRUE(presenter->present({vantrel::kInstallationFailedText, vantrel::Icon::Information, false}));
    EXPECT_EQ(seen.text, QStringLiteral("Installation of required components failed. Slide show cannot run"));
    // A message has a single Ok button, and Icon::Information maps to QMessageBox::Information.
    EXPECT_EQ(seen.buttons, QMessageBox::Ok);
    EXPECT_EQ(seen.icon, QMessageBox::Information);

    // The session ends while a question is on show: it closes, answered No.
    QTimer::singleShot(0, [&presenter] { presenter->abandon(); });
    // abandon runs from the timer while the question is modal, closing it so present returns No.
    EXPECT_FALSE(presenter->present({"Run it?", vantrel::Icon::Question, true}));
}
