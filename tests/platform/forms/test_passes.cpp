// A message raised while a form is shown, resized, moved, laid out or painted waits for
// the pass's end: no modal loop runs under a form half laid out, the caller goes on with
// the answer of a box closed unanswered, and the message is shown once afterwards.

#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Passes.h"
#include "tests/common/Allowance.h"

#include <QApplication>
#include <QPainter>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QWidget>
#include <gtest/gtest.h>

#include <functional>

namespace {

// A widget whose handler of one pass raises a message, as a control's layout that saves
// a setting and reports the failure does.
class Reporting : public QWidget {
public:
    std::function<void()> onShow, onResize, onMove, onPaint;
    // What was shown while the handler ran, and the answer the caller got.
    int shownInside = -1;
    qint16 answer = -1;

protected:
    void showEvent(QShowEvent*) override { run(onShow); }
    void resizeEvent(QResizeEvent*) override { run(onResize); }
    void moveEvent(QMoveEvent*) override { run(onMove); }
    void paintEvent(QPaintEvent*) override
    {
        QPainter(this).fillRect(rect(), Qt::white);
        run(onPaint);
    }

private:
    void run(std::function<void()>& f)
    {
        if (!f)
            return;
        auto once = std::move(f);
        f = nullptr;
        EXPECT_TRUE(forms::inPass());
        once();
        shownInside = int(forms::shownLog().size());
    }
};

qint16 report(const QString& text)
{
    return forms::systemMsgBox(text, forms::MbAbortRetryIgnore | forms::MbCritical, QStringLiteral("Pass test"));
}

// Turns the event loop until a message has been shown (or the allowance is spent).
bool messageShown() { return testsupport::waitUntil([] { return !forms::shownLog().isEmpty(); }); }

struct PassCase {
    const char* name;
    std::function<void(Reporting&)> arm;     // sets the handler that reports
    std::function<void(Reporting&)> trigger; // starts the pass from outside any pass
};

const PassCase PassCases[] = {
    {"show", [](Reporting& w) { w.onShow = [&w] { w.answer = report("in show"); }; }, [](Reporting& w) { w.show(); }},
    {"resize",
     [](Reporting& w) { w.onResize = [&w] { w.answer = report("in resize"); }; },
     [](Reporting& w) { w.resize(321, 123); }},
    {"move", [](Reporting& w) { w.onMove = [&w] { w.answer = report("in move"); }; }, [](Reporting& w) { w.move(40, 30); }},
    {"paint", [](Reporting& w) { w.onPaint = [&w] { w.answer = report("in paint"); }; }, [](Reporting& w) { w.repaint(); }},
};

void PrintTo(const PassCase& c, std::ostream* os) { *os << c.name; }

class MessageInAPass : public ::testing::TestWithParam<PassCase> {};

TEST_P(MessageInAPass, IsShownOnceThePassHasEnded)
{
    forms::clearShownLog();
    forms::clearAnswers();
    Reporting w;
    w.resize(200, 100);
    if (std::string(GetParam().name) != "show") {
        w.show();
        QApplication::processEvents();
    }
    ASSERT_FALSE(forms::inPass());
    GetParam().arm(w);
    GetParam().trigger(w);

    EXPECT_EQ(w.shownInside, 0) << "a modal window ran inside the pass";
    // The caller went on with the answer that changes nothing: Abort, which abandons the
    // step.
    EXPECT_EQ(w.answer, forms::AnsAbort);
    ASSERT_TRUE(messageShown());
    ASSERT_EQ(forms::shownLog().size(), 1);
    EXPECT_EQ(forms::shownLog().first().text, QStringLiteral("in ") + QLatin1String(GetParam().name));
    // The choice was taken already: the box shows OK only.
    EXPECT_EQ(forms::shownLog().first().buttons, QStringList{QStringLiteral("OK")});
    EXPECT_FALSE(forms::inPass());
}

INSTANTIATE_TEST_SUITE_P(Passes, MessageInAPass, ::testing::ValuesIn(PassCases),
                         [](const ::testing::TestParamInfo<PassCase>& i) { return std::string(i.param.name); });

// A signal Qt emits from inside a resize (a scroll bar whose range the new size changes)
// is inside the pass too, though no handler of the system's own runs the resize.
TEST(Passes, ASignalQtEmitsInsideAResizeIsInsideThePass)
{
    forms::clearShownLog();
    QScrollArea area;
    auto* content = new QWidget;
    content->resize(400, 400);
    area.setWidget(content);
    area.resize(200, 200);
    area.show();
    QApplication::processEvents();
    int shownInside = -1;
    bool inPass = false;
    QObject::connect(area.verticalScrollBar(), &QScrollBar::rangeChanged, &area, [&] {
        if (shownInside >= 0)
            return;
        inPass = forms::inPass();
        report("range changed");
        shownInside = int(forms::shownLog().size());
    });
    area.resize(200, 120);
    ASSERT_GE(shownInside, 0) << "the range did not change";
    EXPECT_TRUE(inPass);
    EXPECT_EQ(shownInside, 0);
    ASSERT_TRUE(messageShown());
    EXPECT_EQ(forms::shownLog().size(), 1);
}

// A layout routine a control runs directly (not from an event) marks itself; the same
// message raised by several passes before the loop turns is shown once, and one that is
// the very message the user has just been shown is not shown again.
TEST(Passes, TheSameMessageIsShownOnce)
{
    forms::clearShownLog();
    {
        const forms::PassScope layout;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(report("cannot keep the settings"), forms::AnsAbort);
        report("another message");
    }
    EXPECT_FALSE(forms::inPass());
    ASSERT_TRUE(testsupport::waitUntil([] { return forms::shownLog().size() >= 2; }));
    QApplication::processEvents();
    ASSERT_EQ(forms::shownLog().size(), 2);
    EXPECT_EQ(forms::shownLog()[0].text, QStringLiteral("cannot keep the settings"));
    EXPECT_EQ(forms::shownLog()[1].text, QStringLiteral("another message"));

    // Shown now outside a pass, then raised again inside one: not shown a second time.
    forms::clearShownLog();
    forms::systemMsgBox(QStringLiteral("said before"), forms::MbOKOnly, QStringLiteral("Pass test"));
    {
        const forms::PassScope layout;
        forms::systemMsgBox(QStringLiteral("said before"), forms::MbOKOnly, QStringLiteral("Pass test"));
    }
    for (int i = 0; i < 5; ++i)
        QApplication::processEvents();
    EXPECT_EQ(forms::shownLog().size(), 1);
}

// Every button style, whatever its default button, raised inside a pass: the caller gets
// the answer that changes nothing (Cancel, else No, else Abort, else OK), never one that
// acts, and stderr says which answer was taken for the user.
TEST(Passes, NoStyleRaisedInAPassIsAnsweredWithAChoiceThatActs)
{
    struct Style { qint32 style; qint16 answer; const char* taken; } styles[] = {
        {forms::MbOKOnly, forms::AnsOK, nullptr},       {forms::MbOKCancel, forms::AnsCancel, "Cancel"},
        {forms::MbAbortRetryIgnore, forms::AnsAbort, "Abort"}, {forms::MbYesNoCancel, forms::AnsCancel, "Cancel"},
        {forms::MbYesNo, forms::AnsNo, "No"},           {forms::MbRetryCancel, forms::AnsCancel, "Cancel"},
    };
    forms::clearShownLog();
    forms::clearAnswers();
    int raised = 0;
    for (const auto& s : styles)
        for (qint32 bits : {0, int(forms::MbDefaultButton2), int(forms::MbDefaultButton3), int(forms::MbDefaultButton4),
                            forms::MbMsgBoxHelpButton | forms::MbDefaultButton2, forms::MbQuestion | forms::MbDefaultButton2}) {
            const qint32 style = s.style | bits;
            testing::internal::CaptureStderr();
            qint16 answer = -1;
            {
                const forms::PassScope layout;
                answer = forms::systemMsgBox(QStringLiteral("style %1").arg(style), style, QStringLiteral("Pass test"));
            }
            const std::string err = testing::internal::GetCapturedStderr();
            ++raised;
            EXPECT_EQ(answer, s.answer) << style;
            for (qint16 acting : {forms::AnsYes, forms::AnsRetry, forms::AnsIgnore})
                EXPECT_NE(answer, acting) << style;
            if (s.taken)
                EXPECT_NE(err.find(std::string("ANSWER TAKEN FOR THE USER: ") + s.taken + " to \"Pass test\""),
                          std::string::npos)
                    << style << ": " << err;
            else
                EXPECT_EQ(err.find("ANSWER TAKEN"), std::string::npos) << style << ": " << err;
        }
    EXPECT_TRUE(forms::shownLog().isEmpty());
    // Each is shown once the pass has ended, with OK as its only answer (Help stays).
    ASSERT_TRUE(testsupport::waitUntil([&] { return forms::shownLog().size() >= raised; }));
    for (const auto& shown : forms::shownLog()) {
        QStringList answers = shown.buttons;
        answers.removeAll(QStringLiteral("Help"));
        EXPECT_EQ(answers, QStringList{QStringLiteral("OK")}) << qPrintable(shown.text);
    }
}

// A message whose context is gone before the loop turns is not shown but logged, and a
// later one of the same text is not held back by it.
TEST(Passes, AMessageOfAContextThatIsGoneIsLoggedNotShown)
{
    forms::clearShownLog();
    int shown = 0;
    int logged = 0;
    {
        QObject context;
        const forms::PassScope layout;
        forms::showWhenPassesEnd(&context, QStringLiteral("gone"), [&] { ++shown; }, [&] { ++logged; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return logged > 0; }));
    EXPECT_EQ(shown, 0);
    EXPECT_EQ(logged, 1);
    // Without a log of its own, stderr names it.
    testing::internal::CaptureStderr();
    {
        QObject context;
        const forms::PassScope layout;
        forms::showWhenPassesEnd(&context, QStringLiteral("no log\nof its own"), [&] { ++shown; });
    }
    bool turned = false;
    forms::whenPassesEnd(qApp, [&] { turned = true; });
    const bool done = testsupport::waitUntil([&] { return turned; });
    const std::string err = testing::internal::GetCapturedStderr();
    ASSERT_TRUE(done);
    EXPECT_NE(err.find("message not shown, the object that raised it is gone: no log | of its own"), std::string::npos)
        << err;
    EXPECT_EQ(shown, 0);
    QObject context;
    {
        const forms::PassScope layout;
        forms::showWhenPassesEnd(&context, QStringLiteral("gone"), [&] { ++shown; });
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return shown > 0; }));
    EXPECT_EQ(shown, 1);
}

// A dialog opened inside a pass runs no loop there: it closes unanswered at once.
TEST(Passes, AModalWindowInsideAPassRunsNoLoop)
{
    forms::clearAnswers();
    bool answered = false;
    forms::queueAnswer([&](QWidget&) { answered = true; });
    QWidget dialog;
    {
        const forms::PassScope layout;
        forms::execModal(dialog);
    }
    EXPECT_FALSE(answered);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(forms::pendingAnswers(), 1);
    forms::clearAnswers();
}

} // namespace
