#pragma once
// Modal display. Every modal message box and dialog of the system is shown through
// here, so that a test (or a headless demo) can answer it: answers queued with
// queueAnswer() are taken in order, one per modal display. With no queued answer on
// the offscreen platform, a modal display never waits: it closes the window as the
// close box would and records that it did.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <functional>

class QWidget;

namespace forms {

// An answer acts on the shown window, for example by clicking one of its buttons.
using Answer = std::function<void(QWidget& window)>;

LUMORI_EXPORT void queueAnswer(Answer answer);
// Click the visible button whose text is caption (mnemonic "&" ignored); when none
// has that text, close the window.
LUMORI_EXPORT void queueClick(const QString& caption);
// Close the window without pressing any of its buttons.
LUMORI_EXPORT void queueClose();
LUMORI_EXPORT void clearAnswers();
LUMORI_EXPORT int pendingAnswers();

// What modal displays have shown, for tests: "title | text | buttons".
struct Shown {
    QString title;
    QString text;
    QStringList buttons;
    bool answeredByQueue = false;
};
LUMORI_EXPORT const QList<Shown>& shownLog();
LUMORI_EXPORT void clearShownLog();
LUMORI_EXPORT void recordShown(const Shown& s);

// Shows window modally (application-modal) and returns once it is hidden. The
// message loop keeps running meanwhile.
LUMORI_EXPORT void execModal(QWidget& window);

// Clicks the visible button with that caption; true when one was found.
LUMORI_EXPORT bool clickButton(QWidget& window, const QString& caption);

} // namespace forms
