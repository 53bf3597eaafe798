/*
 * Shows every modal window through one path that answers it from a process-wide first-in,
 * first-out queue of callbacks, closes it at once, or waits for it. Inside a pass or on a headless
 * platform it closes the window at once and writes a line to stderr. Otherwise execModal takes one
 * queued answer per display, or runs its own loop until the window is hidden. Nothing here appends
 * to the shown log; callers record through recordShown.
 */
#include "platform/forms/Modal.h"
#include "platform/forms/Passes.h"

#include <QAbstractButton>
#include <QEventLoop>
#include <QGuiApplication>
#include <QPointer>
#include <QWidget>

#include <cstdio>
#include <deque>

namespace forms {

namespace {

std::deque<Answer>& answers()
{
    static std::deque<Answer> q;
    return q;
}

QList<Shown>& shown()
{
    static QList<Shown> l;
    return l;
}

QString plainCaption(QString s)
{
    // Drops every '&', so "&Yes" matches "Yes"; a doubled "&&" loses both characters.
    s.remove(u'&');
    return s;
}

bool headless()
{
    return QGuiApplication::platformName() == QLatin1String("offscreen") ||
           QGuiApplication::platformName() == QLatin1String("minimal");
}

} // namespace

void queueAnswer(Answer answer) { answers().push_back(std::move(answer)); }

void queueClick(const QString& caption)
{
    queueAnswer([caption](QWidget& w) {
        // Closing when no caption matches still hides the window, so execModal returns instead of
        // leaving it open.
        if (!clickButton(w, caption))
            w.close();
    });
}

void queueClose()
{
    queueAnswer([](QWidget& w) { w.close(); });
}

void clearAnswers() { answers().clear(); }
int pendingAnswers() { return static_cast<int>(answers().size()); }

const QList<Shown>& shownLog() { return shown(); }
void clearShownLog() { shown().clear(); }
void recordShown(const Shown& s) { shown().append(s); }

bool clickButton(QWidget& window, const QString& caption)
{
    // The first visible, enabled match in findChildren order wins.
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>())
        if (b->isVisible() && b->isEnabled() && plainCaption(b->text()) == caption) {
            b->click();
            return true;
        }
    return false;
}

void execModal(QWidget& window)
{
    // The close or the answer may delete the window, so every later use goes through this pointer
    // and checks it.
    QPointer<QWidget> w(&window);
    if (inPass()) {
        // Its loop would run under a form half laid out or painted (Passes.h): the
        // window closes unanswered, as cancelled, which changes nothing. The message
        // boxes wait for the pass's end instead.
        std::fprintf(stderr,
                     "lumori: modal window \"%s\" closed unanswered, as cancelled (inside a layout or paint pass, "
                     "where no window can wait for the user)\n",
                     qPrintable(window.windowTitle()));
        window.close();
        // A closeEvent handler can refuse the close; hiding makes sure the caller never returns
        // with the window still showing.
        if (w && w->isVisible())
            w->hide();
        return;
    }
    window.setWindowModality(Qt::ApplicationModal);
    window.show();
    window.raise();
    // Lets the window appear and lay out its buttons before an answer looks for them.
    QCoreApplication::processEvents();
    if (!answers().empty()) {
        Answer a = answers().front();
        answers().pop_front();
        if (w && w->isVisible())
            a(*w);
        // Runs the slots of the click, and any close they start, before the final check.
        QCoreApplication::processEvents();
        if (w && w->isVisible())
            w->hide();
        return;
    }
    if (headless()) {
        std::fprintf(stderr, "lumori: modal window \"%s\" closed unanswered (no display)\n",
                     qPrintable(window.windowTitle()));
        if (w)
            w->close();
        if (w && w->isVisible())
            w->hide();
        return;
    }
    QEventLoop loop;
    // WaitForMoreEvents blocks until something arrives; the loop ends once the window is hidden or
    // deleted.
    while (w && w->isVisible())
        loop.processEvents(QEventLoop::WaitForMoreEvents);
}

} // namespace forms
