/*
 * Shows a message box whose buttons, icon, default button and Help button come from a style
 * bitmask, and returns the number of the pressed caption. Inside a layout or paint pass it shows
 * no box. It returns the answer that changes nothing, prints that answer to stderr, and schedules
 * an OK-only copy for when the pass ends.
 */
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Passes.h"

#include <QAbstractButton>
#include <QCoreApplication>
#include <QMessageBox>
#include <QPushButton>

#include <cstdio>

namespace forms {

QStringList buttonCaptions(qint32 style)
{
    // The low three bits choose the button set; any other value gives OK alone.
    switch (style & 7) {
    case MbOKCancel: return {"OK", "Cancel"};
    case MbAbortRetryIgnore: return {"Abort", "Retry", "Ignore"};
    case MbYesNoCancel: return {"Yes", "No", "Cancel"};
    case MbYesNo: return {"Yes", "No"};
    case MbRetryCancel: return {"Retry", "Cancel"};
    default: return {"OK"};
    }
}

qint16 answerForCaption(const QString& caption)
{
    static const QStringList order = {"OK", "Cancel", "Abort", "Retry", "Ignore", "Yes", "No"};
    const auto i = order.indexOf(caption);
    // Answers are positions in this list plus one: OK 1, Cancel 2, and so on up to No 7; an
    // unknown caption gives AnsNone.
    return i < 0 ? qint16(AnsNone) : static_cast<qint16>(i + 1);
}

qint16 answerThatChangesNothing(const QStringList& captions)
{
    // Checked in this order of preference, so Yes/No/Cancel gives Cancel, and Yes/No gives No (7).
    for (const char* quiet : {"Cancel", "No", "Abort", "OK"})
        if (captions.contains(QLatin1String(quiet)))
            return answerForCaption(QLatin1String(quiet));
    return AnsNone;
}

QString answerTakenLine(const QString& title, const QStringList& captions)
{
    // An OK-only box offers no choice, so nothing is reported for it.
    if (captions.size() < 2)
        return {};
    const qint16 taken = answerThatChangesNothing(captions);
    QString word;
    for (const QString& c : captions)
        if (answerForCaption(c) == taken)
            word = c;
    return QStringLiteral("ANSWER TAKEN FOR THE USER: ") + word + QStringLiteral(" to \"") + title +
           QStringLiteral("\" (") + captions.join(u'/') +
           QStringLiteral("), asked inside a layout or paint pass where no box can wait for the user; ") + word +
           QStringLiteral(" changes nothing");
}

// The Help button opens nothing here, so the help file and context go unused.
qint16 systemMsgBox(const QString& prompt, qint32 style, const QString& title, const QString& helpFile,
                    qint32 helpContext)
{
    const QStringList captions = buttonCaptions(style);
    // Bits 8 and 9 give the index of the default button: style 0x100 makes the second button the
    // default.
    const int defIndex = (style & 0x300) >> 8;
    if (inPass()) {
        // Shown once the pass has ended, with OK in place of the choice taken for the
        // user: the one that changes nothing.
        const QString taken = answerTakenLine(title, captions);
        if (!taken.isEmpty())
            std::fprintf(stderr, "lumori: %s\n", qPrintable(taken));
        // Clearing the button bits makes the later box show OK alone; the icon and default bits
        // are kept.
        const qint32 later = style & ~7;
        showWhenPassesEnd(QCoreApplication::instance(), messageKey(title, later, prompt),
                          [=] { systemMsgBox(prompt, later, title, helpFile, helpContext); });
        // The caller gets its answer at once; the deferred box only tells the user what happened.
        return answerThatChangesNothing(captions);
    }
    // Closed without a button: Cancel where there is one, else OK, else the default.
    const qint16 closed = captions.contains(QStringLiteral("Cancel")) ? qint16(AnsCancel)
                          : captions.contains(QStringLiteral("OK"))   ? qint16(AnsOK)
                                                                      : answerForCaption(captions.value(defIndex, captions.first()));
    const QString key = messageKey(title, style, prompt);
    QMessageBox box;
    box.setWindowTitle(title);
    box.setText(prompt);
    switch (style & 0x70) {
    case MbCritical: box.setIcon(QMessageBox::Critical); break;
    case MbQuestion: box.setIcon(QMessageBox::Question); break;
    case MbExclamation: box.setIcon(QMessageBox::Warning); break;
    case MbInformation: box.setIcon(QMessageBox::Information); break;
    default: break;
    }
    QList<QPushButton*> buttons;
    for (const QString& c : captions)
        buttons.append(box.addButton(c, c == QLatin1String("Cancel") ? QMessageBox::ButtonRole::RejectRole
                                                                        : QMessageBox::ButtonRole::AcceptRole));
    if (style & MbMsgBoxHelpButton)
        box.addButton(QStringLiteral("Help"), QMessageBox::HelpRole);
    // A default index beyond the buttons falls back to the first: OK-only with index 2 defaults to
    // OK.
    QPushButton* def = defIndex < buttons.size() ? buttons[defIndex] : buttons.first();
    box.setDefaultButton(def);
    // Escape closes the box as Cancel only when there is a Cancel button.
    if (captions.contains(QStringLiteral("Cancel")))
        box.setEscapeButton(buttons[captions.indexOf(QStringLiteral("Cancel"))]);

    QStringList shownButtons = captions;
    if (style & MbMsgBoxHelpButton)
        shownButtons.append(QStringLiteral("Help"));
    recordShown({title, prompt, shownButtons, pendingAnswers() > 0});
    const ShowingMessage showing(key);

    // Help is no answer: a box it closes answers as one closed without a button.
    QString pressed;
    // The Help button leaves pressed empty, so a box closed by it returns the closed answer.
    QObject::connect(&box, &QMessageBox::buttonClicked, &box, [&](QAbstractButton* b) {
        if (b->text() != QLatin1String("Help"))
            pressed = b->text();
    });
    execModal(box);
    if (!pressed.isEmpty())
        return answerForCaption(pressed);
    return closed;
}

} // namespace forms
