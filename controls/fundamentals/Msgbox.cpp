// The application's own message box: the platform's style bits and answer codes, shown
// in a new frmMessage sized to the text, placed centred or above the bottom edge the
// host asked for, with the message and the answer written to the session log.
#include "controls/fundamentals/Fundamentals.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/LogFile.h"
#include "controls/fundamentals/frmMessage.h"
#include "platform/automation/Runtime.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Modal.h"
#include "platform/forms/Passes.h"
#include "platform/forms/Twips.h"

#include <QAbstractTextDocumentLayout>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

#include <cstdio>

namespace tessaly {

namespace {

const QString CrLf = QStringLiteral("\r\n");

struct ButtonSet {
    QString captions[3]; // btns(0), btns(1), btns(2); empty: not shown
};

// The button set: the first of the tests (AND 5 = 5, AND 4 = 4, AND 3 = 3, AND 2 = 2,
// AND 1 = 1) that holds decides.
ButtonSet buttonSet(qint16 style)
{
    if ((style & 5) == 5)
        return {{QStringLiteral("Cancel"), QStringLiteral("Retry"), {}}};
    if ((style & 4) == 4)
        return {{QStringLiteral("No"), QStringLiteral("Yes"), {}}};
    if ((style & 3) == 3)
        return {{QStringLiteral("Cancel"), QStringLiteral("No"), QStringLiteral("Yes")}};
    if ((style & 2) == 2)
        return {{QStringLiteral("Ignore"), QStringLiteral("Retry"), QStringLiteral("Abort")}};
    if ((style & 1) == 1)
        return {{QStringLiteral("Cancel"), QStringLiteral("OK"), {}}};
    return {{QStringLiteral("OK"), {}, {}}};
}

// The answer buttons a style shows, left to right: btns(2), btns(1), btns(0).
QStringList shownCaptions(qint16 style)
{
    const ButtonSet set = buttonSet(style);
    QStringList shown;
    for (int i = 2; i >= 0; --i)
        if (!set.captions[i].isEmpty())
            shown.append(set.captions[i]);
    return shown;
}

// A message raised in a pass whose services object is gone when the pass has ended: it
// is not shown, and the session log the object wrote to still gets it.
void logUnshown(const QString& logPath, const QString& text)
{
    const QString line = automation::logTimeStamp() +
                         QStringLiteral(" MESSAGE NOT SHOWN (raised inside a layout or paint pass; the object that "
                                        "raised it was gone when the pass ended): ") +
                         CrLf + text;
    try {
        if (!logPath.isEmpty()) {
            auto file = logfile::File::openAppend(logPath);
            file->writeLine(line);
            file->close();
            return;
        }
    } catch (...) {
        // The log cannot take it (LogFile.h leaves the current error alone): stderr does.
    }
    std::fprintf(stderr, "lumori: %s\n", qPrintable(line));
}

QString iconKey(qint16 style)
{
    if (style & 0x40)
        return QStringLiteral("Information");
    if ((style & 0x30) == 0x30)
        return QStringLiteral("Exclamation");
    if (style & 0x20)
        return QStringLiteral("Question");
    if (style & 0x10)
        return QStringLiteral("Critical");
    return {};
}

QString responseText(qint16 answer)
{
    switch (answer) {
    case forms::AnsOK: return QStringLiteral(" USER RESPONSE: ok");
    case forms::AnsCancel: return QStringLiteral(" USER RESPONSE: Cancel");
    case forms::AnsAbort: return QStringLiteral(" USER RESPONSE: Abort");
    case forms::AnsRetry: return QStringLiteral(" USER RESPONSE: Retry");
    case forms::AnsIgnore: return QStringLiteral(" USER RESPONSE: Ignore");
    case forms::AnsYes: return QStringLiteral(" USER RESPONSE: Yes");
    case forms::AnsNo: return QStringLiteral(" USER RESPONSE: No");
    default: return {};
    }
}

qint32 toTwips(double pixels) { return automation::toInt32(pixels * forms::TwipsPerPixel); }

QSize screenTwips()
{
    const QScreen* s = QGuiApplication::primaryScreen();
    const QSize px = s ? s->geometry().size() : QSize(800, 600);
    return {px.width() * forms::TwipsPerPixel, px.height() * forms::TwipsPerPixel};
}

// Runs a step whose failure is skipped.
template <typename F>
void skip(F&& fn)
{
    try {
        fn();
    } catch (...) {
    }
}

} // namespace

qint16 Fundamentals::Msgbox(const QString& inpPrompt, qint16 buttons, const QString& Title, const QString& helpfile,
                            qint32 helpContextId)
{
    setLibraryFoundation(this);
    if (inpPrompt.isEmpty() && Title.isEmpty())
        return forms::AnsNone;
    return showMessage(inpPrompt, buttons, Title, helpfile, helpContextId);
}

qint16 Fundamentals::showMessage(const QString& inpPrompt, qint16 buttons, const QString& Title,
                                 const QString& helpfile, qint32 helpContextId)
{
    const QString text = inpPrompt.isEmpty() ? QStringLiteral("** ERROR * *No message specified") : inpPrompt;
    auto keyFor = [&](qint16 style) {
        return forms::messageKey(Title.trimmed().isEmpty() ? applicationName_ : Title, style, text);
    };
    if (forms::inPass()) {
        // Inside a form's show, resize, paint or layout pass no box can wait for the user:
        // the caller goes on with the answer that changes nothing, the log says so, and
        // the message is logged and shown once the pass has ended, with OK in place of
        // the choice taken.
        const QStringList captions = shownCaptions(buttons);
        const QString taken =
            forms::answerTakenLine(Title.trimmed().isEmpty() ? applicationName_ : Title, captions);
        if (!taken.isEmpty())
            skip([&] { SessionLogAdd(automation::logTimeStamp() + u' ' + taken); });
        const qint16 later = qint16(buttons & ~7);
        forms::showWhenPassesEnd(
            this, keyFor(later), [=, this] { showMessage(inpPrompt, later, Title, helpfile, helpContextId); },
            [logPath = logFilePath_, text] { logUnshown(logPath, text); });
        return forms::answerThatChangesNothing(captions);
    }
    const QString key = keyFor(buttons);
    bool logged = false;
    QString label = QStringLiteral("Initialize");
    std::unique_ptr<frmMessage> frm;

    // The window cannot show the message: say so, then show it in the plain box.
    auto seriousFailure = [&](const automation::Error& e) -> qint16 {
        skip([&] {
            SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" ERROR IN ") +
                          QStringLiteral("OverLoading/Msgbox") + QStringLiteral(" - ") + label + u' ' +
                          QString::number(e.number) + u' ' + e.description);
        });
        if (!logged)
            skip([&] { SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" MESSAGE TO USER: ") + text); });
        forms::systemMsgBox(QStringLiteral("A serious error has occurred which affects Lumori ability to ") +
                                QStringLiteral("display messages to you concerning operation and errors.") + CrLf +
                                CrLf + QStringLiteral("Please notify ") + makerName_ +
                                QStringLiteral(" of this error, if you are able to attach the session log that would "
                                               "be appreciated.") +
                                CrLf + CrLf +
                                QStringLiteral("The next message you see will be the one that caused an error when "
                                               "trying to display it."),
                            forms::MbCritical, makerName_ + QStringLiteral(" - Messaging"));
        frm.reset();
        return forms::systemMsgBox(text, buttons, Title, helpfile, helpContextId);
    };

    qint32 gapAbove = 0, bottomMargin = 0, rightMargin = 0;
    try {
        frm = std::make_unique<frmMessage>();
    } catch (...) {
        return seriousFailure(automation::currentException());
    }
    try {
        frm->load();
    } catch (...) {
        frm.reset();
        return forms::systemMsgBox(inpPrompt, buttons, Title, helpfile, helpContextId);
    }

    const QSize screen = screenTwips();
    try {
        // Distances of the design, taken before anything moves.
        gapAbove = frm->btnsTwips[1].top - frm->text1Twips.bottom();
        bottomMargin = frm->windowTwips.height - frm->text1Twips.bottom();
        rightMargin = frm->windowTwips.width - frm->text1Twips.right();

        label = QStringLiteral("Title");
        frm->setWindowTitle(Title.trimmed().isEmpty() ? applicationName_ : Title);

        label = QStringLiteral("Text");
        const QFontMetricsF fm(frm->Text1->font());
        frm->Picture1->setFont(frm->Text1->font());
        double widest = 0;
        static const QRegularExpression lineEnd(QStringLiteral("\r\n|\r|\n"));
        for (const QString& line : text.split(lineEnd))
            widest = std::max(widest, fm.horizontalAdvance(line));
        const qint32 textWidth = toTwips(widest);
        const double maxWidth = 0.6 * screen.width();
        frm->text1Twips.width = maxWidth >= textWidth ? textWidth : automation::toInt32(maxWidth);
        QString shown = text;
        shown.replace(CrLf, QStringLiteral("\n")).replace(u'\r', u'\n');
        frm->Text1->setPlainText(shown);
    } catch (...) {
        return seriousFailure(automation::currentException());
    }

    // From here on a failing step is skipped.
    const ButtonSet set = buttonSet(buttons);
    const bool withHelp = buttons & forms::MbMsgBoxHelpButton;
    const QString icon = iconKey(buttons);

    // Height of the text: the wrapped line count in the text area's width.
    skip([&] {
        const QFont font = frm->Text1->font();
        QTextDocument doc;
        doc.setDefaultFont(font);
        doc.setDocumentMargin(0);
        QTextOption opt = doc.defaultTextOption();
        opt.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        doc.setDefaultTextOption(opt);
        doc.setPlainText(frm->Text1->toPlainText());
        doc.setTextWidth(frmMessage::text1PixelWidth(frm->text1Twips.width));
        doc.documentLayout()->documentSize();
        qint32 lines = 0;
        for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
            lines += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
        const QFontMetricsF fm(font);
        const qint32 oneLine = toTwips(fm.height());
        const qint32 twoLines =
            toTwips(fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Two\nLines"))
                        .height());
        const qint32 step = twoLines - oneLine;
        const qint32 textHeight = (lines - 1) * step + oneLine;
        const double maxHeight = 0.6 * screen.height();
        if (maxHeight >= textHeight) {
            frm->text1Twips.height = textHeight;
        } else {
            frm->text1Twips.height = automation::toInt32(maxHeight);
            frm->text1Twips.width += 50;
            frm->Text1->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        }
    });

    // Buttons.
    skip([&] {
        for (int i = 0; i < 3; ++i) {
            frm->btns[i]->setText(set.captions[i]);
            frm->btns[i]->setVisible(!set.captions[i].isEmpty());
        }
        if (set.captions[0] == QLatin1String("Cancel"))
            frm->setCancelButton(frm->btns[0]);
        frm->btnHelp->setVisible(withHelp);
        if (!withHelp)
            frm->btnHelp->setText(QString());
    });
    auto shownAnswerButtons = [&] {
        QList<int> out; // left to right: btns(2), btns(1), btns(0)
        for (int i = 2; i >= 0; --i)
            if (!set.captions[i].isEmpty())
                out.append(i);
        return out;
    };

    // Icon.
    skip([&] {
        if (icon.isEmpty())
            return;
        frm->Picture1->setPixmap(frm->ImageList1.value(icon));
        frm->LEAD1->setPixmap(frm->Picture1->pixmap());
        frm->LEAD1->show();
    });

    // Default button: the requested one among the shown answer buttons, or Help when
    // it stands just after them.
    skip([&] {
        const int requested = 1 + ((buttons & 0x300) >> 8);
        const QList<int> shown = shownAnswerButtons();
        QPushButton* def = nullptr;
        if (requested <= shown.size())
            def = frm->btns[shown[requested - 1]];
        else if (withHelp && shown.size() == requested - 1)
            def = frm->btnHelp;
        frm->setDefaultButton(def);
        if (def) {
            QWidget* previous = def;
            for (QWidget* w : {static_cast<QWidget*>(frm->btns[2]), static_cast<QWidget*>(frm->btns[1]),
                               static_cast<QWidget*>(frm->btns[0]), static_cast<QWidget*>(frm->btnHelp),
                               static_cast<QWidget*>(frm->Text1)})
                if (w != def) {
                    QWidget::setTabOrder(previous, w);
                    previous = w;
                }
            def->setFocus();
        }
    });

    // Text place, button row and window size.
    skip([&] {
        frm->text1Twips.left = icon.isEmpty() ? frm->lead1Twips.left : 2 * frm->lead1Twips.left + frm->lead1Twips.width;
    });
    skip([&] {
        // The button row keeps its distance below the text; beside a text lower than the
        // icon's area it stands below that area instead, so no button covers the icon.
        qint32 above = frm->text1Twips.bottom();
        if (!icon.isEmpty())
            above = std::max(above, frm->lead1Twips.bottom() - gapAbove);
        const qint32 rowTop = above + gapAbove;
        for (auto& b : frm->btnsTwips)
            b.top = rowTop;
        frm->btnHelpTwips.top = rowTop;
        frm->windowTwips.height = above + bottomMargin;
        frm->windowTwips.width = frm->text1Twips.right() + rightMargin;
    });
    skip([&] {
        QList<TwipRect*> row;
        for (int i : shownAnswerButtons())
            row.append(&frm->btnsTwips[i]);
        if (withHelp)
            row.append(&frm->btnHelpTwips);
        const qint32 n = static_cast<qint32>(row.size());
        qint32 total = 0;
        for (const TwipRect* r : row)
            total += r->width;
        if (total + 100 * n + 140 > frm->windowTwips.width)
            frm->windowTwips.width = total + 100 * n + 140;
        qint32 left = automation::toInt16(double(frm->windowTwips.width - total) / (n + 1));
        for (TwipRect* r : row) {
            r->left = left;
            left = automation::toInt16(double(r->right()) + 100);
        }
        if (withHelp)
            frm->HelpContextID = helpContextId;
    });

    // Colours.
    skip([&] { FadeForm(frm.get(), -1, -1, -1); });
    skip([&] {
        QPalette p = frm->Text1->palette();
        p.setColor(QPalette::Base, toQColor(ContrastColor()));
        frm->Text1->setPalette(p);
    });

    // Log the message.
    skip([&] {
        SessionLogAdd(automation::logTimeStamp() + QStringLiteral(" MESSAGE TO USER: ") + CrLf + text);
        logged = true;
    });

    const QCursor savedCursor = cursor();
    skip([&] { setCursor(Qt::ArrowCursor); });

    // Position: centred across; above the requested bottom edge, else centred down.
    skip([&] {
        frm->windowTwips.left = automation::toInt32(double(screen.width() - frm->windowTwips.width) / 2);
        if (msgboxConstrainBottom_ != 0) {
            frm->windowTwips.top = msgboxConstrainBottom_ - frm->windowTwips.height;
            msgboxConstrainBottom_ = 0;
        } else {
            frm->windowTwips.top = automation::toInt32(double(screen.height() - frm->windowTwips.height) / 2);
        }
    });
    skip([&] { frm->applyLayout(); });

    skip([&] {
        QStringList captions;
        for (int i : shownAnswerButtons())
            captions.append(set.captions[i]);
        if (withHelp)
            captions.append(QStringLiteral("Help"));
        forms::recordShown({frm->windowTitle(), text, captions, forms::pendingAnswers() > 0});
    });
    const forms::ShowingMessage showing(key);
    skip([&] { forms::execModal(*frm); });
    skip([&] { setCursor(savedCursor); });

    qint16 answer = forms::answerForCaption(frm->msgboxButtonPressed);
    if (frm->msgboxButtonPressed.isEmpty()) {
        // Closed without an answer button: Cancel where there is one, else the default
        // answer button, else the first shown.
        const QList<int> shown = shownAnswerButtons();
        if (frm->cancelButton())
            answer = forms::AnsCancel;
        else if (frm->defaultButton() && frm->defaultButton() != frm->btnHelp)
            answer = forms::answerForCaption(frm->defaultButton()->text());
        else if (!shown.isEmpty())
            answer = forms::answerForCaption(set.captions[shown.first()]);
    }
    if (answer != forms::AnsNone)
        skip([&] { SessionLogAdd(automation::logTimeStamp() + responseText(answer)); });
    frm.reset();
    return answer;
}

} // namespace tessaly
