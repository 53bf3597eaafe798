#pragma once
// The plain system message box: the platform's own message window, used only where
// the application's logging message box cannot be (its own failures, the log's
// failures, a few fixed places). Same style bits and answers as the standard message
// box: buttons in the low three bits, icon 0x10-0x40, default button 0x100-0x300,
// 0x4000 Help; answers 1 OK, 2 Cancel, 3 Abort, 4 Retry, 5 Ignore, 6 Yes, 7 No.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>

namespace forms {

enum MsgAnswer : qint16 { AnsNone = 0, AnsOK = 1, AnsCancel = 2, AnsAbort = 3, AnsRetry = 4, AnsIgnore = 5, AnsYes = 6, AnsNo = 7 };

enum MsgStyle : qint32 {
    MbOKOnly = 0, MbOKCancel = 1, MbAbortRetryIgnore = 2, MbYesNoCancel = 3, MbYesNo = 4, MbRetryCancel = 5,
    MbCritical = 0x10, MbQuestion = 0x20, MbExclamation = 0x30, MbInformation = 0x40,
    MbDefaultButton2 = 0x100, MbDefaultButton3 = 0x200, MbDefaultButton4 = 0x300,
    MbSystemModal = 0x1000, MbMsgBoxHelpButton = 0x4000,
};

// Captions of the buttons a style shows, left to right.
LUMORI_EXPORT QStringList buttonCaptions(qint32 style);
// Answer code for a caption ("OK" -> 1, ...); 0 for any other text.
LUMORI_EXPORT qint16 answerForCaption(const QString& caption);

// A question raised inside a pass (Passes.h), where no box can wait for the user: the
// answer taken for the user is the one that changes nothing among the buttons shown
// (captions, left to right). Cancel where there is one; else No; else Abort, which
// abandons the step (Retry would run the failed step again with nobody there to stop
// it, Ignore would go on past the failure); else OK. The default button plays no part.
LUMORI_EXPORT qint16 answerThatChangesNothing(const QStringList& captions);
// The log line that says which answer was taken for the user and why; empty for a box
// with OK alone, where there was nothing to choose.
LUMORI_EXPORT QString answerTakenLine(const QString& title, const QStringList& captions);

// Shows the platform message box; returns the answer code. Closed without a button,
// it answers Cancel where there is one, else OK where there is one, else the default
// button. Inside a pass no box runs: the caller gets answerThatChangesNothing, the line
// answerTakenLine goes to stderr, and the message is shown with OK alone once the pass
// has ended.
LUMORI_EXPORT qint16 systemMsgBox(const QString& prompt, qint32 style = 0, const QString& title = {},
                                  const QString& helpFile = {}, qint32 helpContext = 0);

} // namespace forms
