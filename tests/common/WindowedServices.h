#pragma once
// Widget tests that need the desktop's ways: a form shown and made the active window, and
// recording services whose message boxes are real windows (as the application's own
// services show them): the box takes the focus while it is open, and the window it came
// from is active again afterwards, as a window manager makes it.

#include "tests/common/Allowance.h"
#include "platform/forms/Modal.h"
#include "tests/common/RecordingServices.h"

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QTest>
#include <QWidget>

namespace testsupport {

// False when the platform activates no window.
inline bool showActive(QWidget* window)
{
    window->show();
    window->activateWindow();
    QApplication::setActiveWindow(window);
    return QTest::qWaitForWindowActive(window, testsupport::ChildProgramAllowanceMs);
}

struct WindowedServices : RecordingServices {
    qint16 Msgbox(const QString& prompt, qint16 buttons, const QString& title, const QString& helpfile,
                  qint32 helpContextId) override
    {
        const qint16 answer = RecordingServices::Msgbox(prompt, buttons, title, helpfile, helpContextId);
        QPointer<QWidget> owner = QApplication::activeWindow();
        QMessageBox box(QMessageBox::Information, title, prompt, QMessageBox::Ok);
        forms::execModal(box);
        if (owner) {
            owner->activateWindow();
            QApplication::setActiveWindow(owner);
        }
        return answer;
    }
};

} // namespace testsupport
