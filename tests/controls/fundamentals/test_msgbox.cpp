// The application's own message box: button sets, default and cancel buttons,
// answers, titles, layout, placement, help keys and the log lines.
#include "FundamentalsFixture.h"

#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/OleColor.h"
#include "controls/fundamentals/frmMessage.h"
#include "platform/forms/MessageBox.h"
#include "platform/forms/Passes.h"
#include "platform/help/Help.h"

#include <QApplication>
#include <QGuiApplication>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>

using namespace fundtest;
using tessaly::Fundamentals;
using tessaly::frmMessage;
using tessaly::TwipRect;

namespace {

struct Seen {
    bool found = false;
    QString caption;
    QStringList row; // visible buttons left to right, Help last
    QString defaultCaption;
    QString cancelCaption;
    qint32 helpContext = 0;
    TwipRect text1, window, lead1;
    QList<TwipRect> rowRects;
    bool iconShown = false;
    QString iconKey;
    bool faded = false;
    QColor textBackground;
    QString text;
    bool stillShownAfterKey = false;
};

// Returns a Seen with found false, and every other field at its default, when the widget is not a
// frmMessage. Otherwise it reads the open box directly. An icon counts as identified only when the
// shown pixmap's cache key equals that of an ImageList1 entry; with no match, iconKey stays empty.
Seen inspect(QWidget& w)
{
    Seen s;
    auto* m = qobject_cast<frmMessage*>(&w);
    if (!m)
        return s;
    s.found = true;
    s.caption = m->windowTitle();
    // Indexes 2, 1, 0 are read in that order so row lists captions left to right. Hidden buttons
    // are skipped in both lists, which keeps row[i] and rowRects[i] describing the same button.
    for (int i : {2, 1, 0})
        if (m->btns[i]->isVisible()) {
            s.row.append(m->btns[i]->text());
            s.rowRects.append(m->btnsTwips[i]);
        }
    if (m->btnHelp->isVisible()) {
        s.row.append(m->btnHelp->text());
        s.rowRects.append(m->btnHelpTwips);
    }
    // A box with no default or cancel button gives an empty caption here, which is what the empty
    // strings in the style table expect.
    s.defaultCaption = m->defaultButton() ? m->defaultButton()->text() : QString();
    s.cancelCaption = m->cancelButton() ? m->cancelButton()->text() : QString();
    s.helpContext = m->HelpContextID;
    s.text1 = m->text1Twips;
    s.window = m->windowTwips;
    s.lead1 = m->lead1Twips;
    s.iconShown = m->LEAD1->isVisible();
    for (auto it = m->ImageList1.cbegin(); it != m->ImageList1.cend(); ++it)
        if (it.value().cacheKey() == m->Picture1->pixmap().cacheKey())
            s.iconKey = it.key();
    // Faded only when the form fills its own background and that background is a texture brush; a
    // plain colour fill does not count.
    s.faded = m->autoFillBackground() && m->palette().brush(QPalette::Window).style() == Qt::TexturePattern;
    s.textBackground = m->Text1->palette().color(QPalette::Base);
    s.text = m->Text1->toPlainText();
    return s;
}

// Answers the next message box: records what it shows, then runs the action.
void answer(Seen& seen, std::function<void(QWidget&)> act)
{
    // seen is captured by reference, so the caller's Seen must still exist when the queued handler
    // runs during the next Msgbox call. Inspection happens before the action, so a click that
    // closes the box cannot hide what was shown.
    forms::queueAnswer([&seen, act](QWidget& w) {
        seen = inspect(w);
        act(w);
    });
}

void click(Seen& seen, const QString& caption)
{
    answer(seen, [caption](QWidget& w) { forms::clickButton(w, caption); });
}

// Multiplies by 15 twips per pixel, the same factor the placement tests use. For example, a 1920
// by 1080 screen gives 28800 by 16200 twips.
QSize screenTwips()
{
    const QSize px = QGuiApplication::primaryScreen()->geometry().size();
    return px * 15;
}

// Queued answers and the shown-box log are cleared here, so handlers or shown boxes left over from
// an earlier test cannot answer or count in this one.
std::unique_ptr<Fundamentals> withLog(const QString& name)
{
    const QString dir = testsupport::makeFolder(name);
    auto f = makeFundamentals(dir);
    f->SessionLogCreate("Lumori", ".txt", 5);
    forms::clearAnswers();
    forms::clearShownLog();
    return f;
}

} // namespace

// The low bits pick the button set, 0x100 and 0x200 move the default to the second or third
// button, and 0x4000 adds Help. With 4|0x200 there is no third button, so there is no default.
// Adding Help makes Help the third or fourth button, which then takes the default.
TEST(Msgbox, StylesButtonsDefaultsAndAnswers)
{
    struct Case {
        qint16 style;
        QStringList row;
        QString def;
        QString cancel;
        QString click;
        qint16 answer;
        QString logged;
    } cases[] = {
        {0, {"OK"}, "OK", "", "OK", 1, " USER RESPONSE: ok"},
        {1, {"OK", "Cancel"}, "OK", "Cancel", "Cancel", 2, " USER RESPONSE: Cancel"},
        {2, {"Abort", "Retry", "Ignore"}, "Abort", "", "Ignore", 5, " USER RESPONSE: Ignore"},
        {3, {"Yes", "No", "Cancel"}, "Yes", "Cancel", "No", 7, " USER RESPONSE: No"},
        {4, {"Yes", "No"}, "Yes", "", "Yes", 6, " USER RESPONSE: Yes"},
        {5, {"Retry", "Cancel"}, "Retry", "Cancel", "Retry", 4, " USER RESPONSE: Retry"},
        {6, {"Yes", "No"}, "Yes", "", "No", 7, " USER RESPONSE: No"},
        {7, {"Retry", "Cancel"}, "Retry", "Cancel", "Cancel", 2, " USER RESPONSE: Cancel"},
        {2 | 0x200, {"Abort", "Retry", "Ignore"}, "Ignore", "", "Abort", 3, " USER RESPONSE: Abort"},
        {4 | 0x100, {"Yes", "No"}, "No", "", "No", 7, " USER RESPONSE: No"},
        {4 | 0x200, {"Yes", "No"}, "", "", "Yes", 6, " USER RESPONSE: Yes"},
        {4 | 0x200 | 0x4000, {"Yes", "No", "Help"}, "Help", "", "No", 7, " USER RESPONSE: No"},
        {3 | 0x300 | 0x4000, {"Yes", "No", "Cancel", "Help"}, "Help", "Cancel", "Yes", 6, " USER RESPONSE: Yes"},
        {0 | 0x1000, {"OK"}, "OK", "", "OK", 1, " USER RESPONSE: ok"},
    };
    auto f = withLog("styles");
    for (const auto& c : cases) {
        Seen seen;
        click(seen, c.click);
        // The arguments are prompt, style, title, help file and help context. The answer codes run
        // OK 1, Cancel 2, Abort 3, Retry 4, Ignore 5, Yes 6, No 7.
        EXPECT_EQ(f->Msgbox("Question?", c.style, "Title", "", 0), c.answer) << c.style;
        ASSERT_TRUE(seen.found);
        EXPECT_EQ(seen.row, c.row) << c.style;
        EXPECT_EQ(seen.defaultCaption, c.def) << c.style;
        EXPECT_EQ(seen.cancelCaption, c.cancel) << c.style;
        // mid(21) drops the first 21 characters, so only the text after the line's stamp is
        // compared. OK is logged in lower case as "ok".
        EXPECT_EQ(logLines(f->GetSessionLogName()).last().mid(21), c.logged) << c.style;
    }
}

// A CRLF in the prompt splits it into separate log lines. Only the header and response lines carry
// a stamp, so the last four lines are: header, "Two", "lines", response.
TEST(Msgbox, MessageAndAnswerLines)
{
    auto f = withLog("lines");
    forms::queueClick("OK");
    f->Msgbox("Two\r\nlines", 0, "T");
    const QStringList lines = logLines(f->GetSessionLogName());
    ASSERT_GE(lines.size(), 4);
    const qsizetype n = lines.size();
    EXPECT_TRUE(stampPattern().match(lines[n - 4]).hasMatch());
    EXPECT_EQ(lines[n - 4].mid(21), " MESSAGE TO USER: ");
    EXPECT_EQ(lines[n - 3], "Two");
    EXPECT_EQ(lines[n - 2], "lines");
    EXPECT_EQ(lines[n - 1].mid(21), " USER RESPONSE: ok");
}

// A box closed without a button answers Cancel when it has one. Otherwise it answers its default
// button: Abort, or Retry with 0x100, and Yes, or No with 0x100. Yes/No with 0x200 has no default
// and still answers Yes.
TEST(Msgbox, ClosedWithoutAButton)
{
    struct Case { qint16 style; qint16 answer; } cases[] = {
        {0, 1}, {1, 2}, {2, 3}, {2 | 0x100, 4}, {3, 2}, {4, 6}, {4 | 0x100, 7}, {4 | 0x200, 6}, {5, 2},
    };
    auto f = withLog("closed");
    for (const auto& c : cases) {
        forms::queueClose();
        EXPECT_EQ(f->Msgbox("closing", c.style, "T"), c.answer) << c.style;
    }
    // Unanswered on the offscreen platform the window closes the same way.
    EXPECT_EQ(f->Msgbox("unanswered", 1, "T"), 2);
}

// Inside a form's show, resize, paint or layout pass no box runs: every style, whatever
// its default button, answers with the choice that changes nothing (never Yes, Retry or
// Ignore, never OK beside Cancel), the log says which answer was taken for the user, and
// the messages are logged and shown once the pass has ended, with OK in place of the
// choices.
TEST(Msgbox, InsideAPassTakesTheAnswerThatChangesNothingAndShowsAfterThePass)
{
    // taken is null for the OK-only style, because that answer is not logged as taken for the
    // user. The expected answer per style is fixed, whatever default the added bits choose.
    struct Style { qint16 style; qint16 answer; const char* taken; } styles[] = {
        {0, 1, nullptr}, {1, 2, "Cancel"}, {2, 3, "Abort"}, {3, 2, "Cancel"},
        {4, 7, "No"},    {5, 2, "Cancel"}, {6, 7, "No"},    {7, 2, "Cancel"},
    };
    auto f = withLog("in a pass");
    forms::clearShownLog();
    // Counts every call, so the checks after the pass can expect exactly one shown box and one
    // logged message/response pair per call.
    int raised = 0;
    {
        const forms::PassScope layout;
        for (const auto& s : styles)
            for (qint16 bits : {0, 0x100, 0x200, 0x300, 0x4000 | 0x200, 0x20 | 0x100}) {
                const qint16 style = qint16(s.style | bits);
                const QString text = QStringLiteral("in a pass %1").arg(style);
                const qint16 answer = f->Msgbox(text, style, "T");
                ++raised;
                EXPECT_EQ(answer, s.answer) << style;
                EXPECT_NE(answer, forms::AnsYes) << style;
                EXPECT_NE(answer, forms::AnsRetry) << style;
                EXPECT_NE(answer, forms::AnsIgnore) << style;
                const QString last = logLines(f->GetSessionLogName()).last();
                if (s.taken)
                    EXPECT_TRUE(last.contains(QStringLiteral("ANSWER TAKEN FOR THE USER: ") + QLatin1String(s.taken) +
                                              QStringLiteral(" to \"T\"")))
                        << style << ": " << qPrintable(last);
                else
                    EXPECT_FALSE(last.contains(QStringLiteral("ANSWER TAKEN"))) << style;
            }
        // While the scope lives, nothing is shown and no "MESSAGE TO USER" line is written; only
        // the taken-answer lines appear.
        EXPECT_TRUE(forms::shownLog().isEmpty());
        EXPECT_FALSE(logLines(f->GetSessionLogName()).join(u'\n').contains("MESSAGE TO USER"));
    }
    // The deferred boxes appear only after the PassScope has ended, so this waits for them rather
    // than checking at once.
    ASSERT_TRUE(testsupport::waitUntil([&] { return forms::shownLog().size() >= raised; }));
    for (const auto& shown : forms::shownLog()) {
        QStringList answers = shown.buttons; // Help stays beside OK
        answers.removeAll(QStringLiteral("Help"));
        EXPECT_EQ(answers, QStringList{"OK"}) << shown.text;
    }
    const QString log = logLines(f->GetSessionLogName()).join(u'\n');
    // Each deferred box is logged once and answered with OK, logged as "ok".
    EXPECT_EQ(log.count("MESSAGE TO USER"), raised);
    EXPECT_EQ(log.count("USER RESPONSE: ok"), raised);
}

// A message raised in a pass whose services object is gone when the pass has ended is
// not shown, and its session log still gets it.
TEST(Msgbox, AMessageWhoseServicesAreGoneWhenThePassEndsIsLogged)
{
    auto f = withLog("gone before the pass ended");
    // The name is kept before the reset, because f is null once the Fundamentals is destroyed
    // inside the pass.
    const QString logName = f->GetSessionLogName();
    {
        const forms::PassScope layout;
        // Style 4 is answered No inside the pass, the same as in the previous test.
        EXPECT_EQ(f->Msgbox(QStringLiteral("The settings could not be kept"), 4, "T"), forms::AnsNo);
        f.reset();
    }
    ASSERT_TRUE(testsupport::waitUntil([&] { return logLines(logName).join(u'\n').contains("MESSAGE NOT SHOWN"); }));
    EXPECT_TRUE(forms::shownLog().isEmpty());
    const QStringList lines = logLines(logName);
    // The regex must match the whole line; the message text is expected on the line right after
    // the note.
    const qsizetype note = lines.indexOf(QRegularExpression(QStringLiteral(".* MESSAGE NOT SHOWN .*")));
    ASSERT_GE(note, 0) << qPrintable(lines.join(u'\n'));
    ASSERT_GT(lines.size(), note + 1);
    EXPECT_EQ(lines[note + 1], QStringLiteral("The settings could not be kept"));
}

// Failures raised again in a pass after the user closed their boxes: before the user has
// acted since, each is the same report and is not shown again, however many a pass raises
// (a form laid out over and over says each once); once the user has pressed a key or
// clicked, each is a new report, logged and shown once the pass has ended.
TEST(Msgbox, TheSameFailureRaisedInAPassIsShownAgainOnlyAfterTheUserHasActed)
{
    auto f = withLog("told again");
    forms::clearShownLog();
    const QString a = QStringLiteral("The settings could not be kept"), b = QStringLiteral("Another failure");
    // Each call raises both failures inside one pass, then waits through three end-of-pass rounds
    // so any deferred box has had its turn before the next pass starts.
    const auto aPass = [&] {
        {
            const forms::PassScope layout;
            f->Msgbox(a, 0, "T");
            f->Msgbox(b, 0, "T");
        }
        // The boxes' turns have come and gone.
        for (int round = 0; round < 3; ++round) {
            bool done = false;
            forms::whenPassesEnd(qApp, [&] { done = true; });
            ASSERT_TRUE(testsupport::waitUntil([&] { return done; }));
        }
    };
    const auto shown = [] {
        QStringList texts;
        for (const auto& s : forms::shownLog())
            texts << s.text;
        return texts;
    };
    // Three passes before the user acts must produce a and b once each, not three times.
    for (int pass = 0; pass < 3; ++pass)
        aPass();
    EXPECT_EQ(shown(), (QStringList{a, b}));
    // The user acts, and the next pass says both again.
    QWidget somewhere;
    // Any key press delivered to any widget counts as the user acting; the widget need not be the
    // box.
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
    QCoreApplication::sendEvent(&somewhere, &press);
    aPass();
    aPass();
    // Two passes after acting add a and b only once more, because the second pass again has no
    // user action before it.
    EXPECT_EQ(shown(), (QStringList{a, b, a, b}));
    const QString log = logLines(f->GetSessionLogName()).join(u'\n');
    // a is logged once per showing, two times in all, while the repeated unshown raises add
    // nothing.
    EXPECT_EQ(log.count(a), 2) << qPrintable(log);
}

// An OK-only box has no cancel button, so Escape leaves it open and the handler must click OK
// itself. With Yes/No/Cancel, Escape closes the box and answers Cancel (2).
TEST(Msgbox, EscapeAndEnter)
{
    auto f = withLog("keys");
    Seen seen;
    bool shownAfter = true;
    answer(seen, [&](QWidget& w) {
        QTest::keyClick(&w, Qt::Key_Escape);
        shownAfter = w.isVisible();
        if (w.isVisible())
            forms::clickButton(w, "OK");
    });
    EXPECT_EQ(f->Msgbox("escape does nothing", 0, "T"), 1);
    EXPECT_TRUE(shownAfter);

    answer(seen, [&](QWidget& w) {
        QTest::keyClick(&w, Qt::Key_Escape);
        shownAfter = w.isVisible();
    });
    EXPECT_EQ(f->Msgbox("escape cancels", 3, "T"), 2);
    EXPECT_FALSE(shownAfter);

    answer(seen, [&](QWidget& w) {
        auto* m = qobject_cast<frmMessage*>(&w);
        QTest::keyClick(m->Text1, Qt::Key_Return);
    });
    // Return pressed in the text area still presses the default button: No under 0x100, answer 7.
    EXPECT_EQ(f->Msgbox("enter presses the default", 4 | 0x100, "T"), 7);
}

// A call with both prompt and title empty shows and logs nothing and returns 0. It still makes f
// the library foundation, which is why another object is set as the foundation first.
TEST(Msgbox, EmptyPromptAndTitle)
{
    auto f = withLog("empty");
    auto other = makeFundamentals();
    tessaly::setLibraryFoundation(other.get());
    const qsizetype before = logLines(f->GetSessionLogName()).size();
    EXPECT_EQ(f->Msgbox("", 0, ""), 0);
    EXPECT_TRUE(forms::shownLog().isEmpty());
    EXPECT_EQ(logLines(f->GetSessionLogName()).size(), before);
    EXPECT_EQ(tessaly::LibraryFoundation(), f.get()); // replaced all the same

    Seen seen;
    click(seen, "OK");
    f->Msgbox("", 0, "Only a title");
    EXPECT_EQ(seen.caption, "Only a title");
    // With only a title, the box shows this error text in place of the prompt.
    EXPECT_EQ(seen.text, "** ERROR * *No message specified");

    click(seen, "OK");
    f->Msgbox("text", 0, "   ");
    // A title of spaces only falls back to the application name, as an omitted title does. A title
    // with other text keeps its spaces untrimmed.
    EXPECT_EQ(seen.caption, "Lumori Deluxe");
    click(seen, "OK");
    f->Msgbox("text");
    EXPECT_EQ(seen.caption, "Lumori Deluxe");
    click(seen, "OK");
    f->Msgbox("text", 0, " Spaced ");
    EXPECT_EQ(seen.caption, " Spaced ");
}

TEST(Msgbox, LayoutKeepsTheDesignDistances)
{
    auto f = withLog("layout");
    Seen seen;
    click(seen, "OK");
    f->Msgbox("Short", 0, "T");
    ASSERT_TRUE(seen.found);
    EXPECT_FALSE(seen.iconShown);
    EXPECT_EQ(seen.text1.left, 240);
    EXPECT_EQ(seen.text1.top, 240);
    ASSERT_EQ(seen.rowRects.size(), 1);
    // Design distances in twips: text at 240,240; row 348 below the text; window bottom 1038 below
    // the text. The width is the larger of text right + 453 and the buttons plus 100 each plus
    // 140. For one 1092-wide OK with text right 700: max(1153, 1332) = 1332, and the button left
    // is (1332 - 1092) / 2 = 120.
    EXPECT_EQ(seen.rowRects[0].top, seen.text1.bottom() + 348);
    EXPECT_EQ(seen.window.height, seen.text1.bottom() + 1038);
    // One button: the row decides the width, and the button sits in the middle.
    const qint32 w = std::max(seen.text1.right() + 453, 1092 + 100 + 140);
    EXPECT_EQ(seen.window.width, w);
    EXPECT_NEAR(seen.rowRects[0].left, (w - 1092) / 2.0, 0.5);

    // Three buttons and Help, 100 twips apart.
    click(seen, "Abort");
    // Abort/Retry/Ignore with Help and the Exclamation icon. Help is 1212 twips wide and the
    // others are 1092, as the total on the next line assumes.
    f->Msgbox("Short", 2 | 0x4000 | 0x30, "T");
    ASSERT_EQ(seen.rowRects.size(), 4);
    const qint32 total = 1212 + 1092 + 1092 + 1092;
    EXPECT_EQ(seen.window.width, std::max(seen.text1.right() + 453, total + 400 + 140));
    EXPECT_NEAR(seen.rowRects[0].left, (seen.window.width - total) / 5.0, 0.5);
    for (int i = 1; i < 4; ++i)
        EXPECT_EQ(seen.rowRects[i].left, seen.rowRects[i - 1].right() + 100);
    // The icon pushes the text to the right.
    EXPECT_TRUE(seen.iconShown);
    EXPECT_EQ(seen.iconKey, "Exclamation");
    // With an icon shown, the text starts at 1332 instead of 240.
    EXPECT_EQ(seen.text1.left, 1332);
    // A line lower than the icon's area: the row stands below the area, not over the
    // icon, and the window keeps its margin below the row.
    ASSERT_LT(seen.text1.bottom() + 348, seen.lead1.bottom());
    for (const TwipRect& r : seen.rowRects)
        EXPECT_EQ(r.top, seen.lead1.bottom());
    // The height uses the same formula as before, with the icon area's bottom standing in for text
    // bottom + 348.
    EXPECT_EQ(seen.window.height, seen.lead1.bottom() - 348 + 1038);
    // A text as high as the icon keeps the design distance to it.
    click(seen, "OK");
    // Five lines with the Information icon reach below the icon area, so the row follows the text
    // again.
    f->Msgbox("One\r\nTwo\r\nThree\r\nFour\r\nFive", 0x40, "T");
    ASSERT_GT(seen.text1.bottom() + 348, seen.lead1.bottom());
    EXPECT_EQ(seen.rowRects[0].top, seen.text1.bottom() + 348);
}

TEST(Msgbox, IconChoice)
{
    // 0x70 also shows Information, like 0x40.
    struct Case { qint16 style; QString key; } cases[] = {
        {0x10, "Critical"}, {0x20, "Question"}, {0x30, "Exclamation"}, {0x40, "Information"}, {0x70, "Information"},
    };
    auto f = withLog("icons");
    for (const auto& c : cases) {
        Seen seen;
        click(seen, "OK");
        f->Msgbox("icon", c.style, "T");
        EXPECT_TRUE(seen.iconShown);
        EXPECT_EQ(seen.iconKey, c.key) << c.style;
    }
}

TEST(Msgbox, TextAreaIsBoundedBySixtyPercentOfTheScreen)
{
    auto f = withLog("bounds");
    const QSize screen = screenTwips();
    Seen seen;
    click(seen, "OK");
    f->Msgbox(QString(400, u'W'), 0, "T");
    // One long unbroken line is wrapped at 60% of the screen width. On a 28800-twip-wide screen
    // that is 17280.
    EXPECT_EQ(seen.text1.width, qRound(0.6 * screen.width()));
    const qint32 wrappedHeight = seen.text1.height;

    click(seen, "OK");
    f->Msgbox("W", 0, "T");
    EXPECT_GT(wrappedHeight, seen.text1.height * 3); // the long line wraps to several lines
    const qint32 oneLineWidth = seen.text1.width;

    QStringList many;
    for (int i = 0; i < 300; ++i)
        many.append("W");
    click(seen, "OK");
    f->Msgbox(many.join("\r\n"), 0, "T");
    // Three hundred lines are capped at 60% of the screen height. The width is then 50 twips more
    // than for a single short line.
    EXPECT_EQ(seen.text1.height, qRound(0.6 * screen.height()));
    EXPECT_EQ(seen.text1.width, oneLineWidth + 50);
}

TEST(Msgbox, ConstrainBottomPlacesTheNextWindowOnly)
{
    auto f = withLog("bottom");
    const QSize screen = screenTwips();
    Seen seen;
    f->MsgboxConstrainBottom(6000);
    click(seen, "OK");
    f->Msgbox("placed", 0, "T");
    // The next box's bottom edge is placed at the given twip line while it stays centred
    // horizontally. Showing a box resets the setting to 0, so the following box is centred both
    // ways again.
    EXPECT_EQ(seen.window.top, 6000 - seen.window.height);
    EXPECT_NEAR(seen.window.left, (screen.width() - seen.window.width) / 2.0, 0.5);
    EXPECT_EQ(f->msgboxConstrainBottom(), 0);

    click(seen, "OK");
    f->Msgbox("centred", 0, "T");
    EXPECT_NEAR(seen.window.top, (screen.height() - seen.window.height) / 2.0, 0.5);

    // A call that shows nothing leaves it set.
    f->MsgboxConstrainBottom(5000);
    // An empty prompt and title show nothing, so the setting survives for the next box that is
    // shown.
    f->Msgbox("", 0, "");
    EXPECT_EQ(f->msgboxConstrainBottom(), 5000);
}

TEST(Msgbox, HelpKeysAndButton)
{
    const QString dir = testsupport::makeFolder("helpkeys");
    const QString chm = testsupport::writeFile(dir + "/Lumori.chm", "help");
    auto f = withLog("helpkeys2");
    // Help requests use this location's file, not the help file passed to Msgbox.
    f->HelpLocation(chm + "::/WhatsThis.txt");
    help::clearRequests();

    // Without the Help style: F1 and F3 open nothing (context 0).
    Seen seen;
    answer(seen, [](QWidget& w) {
        QTest::keyClick(&w, Qt::Key_F1);
        QTest::keyClick(&w, Qt::Key_F3);
        forms::clickButton(w, "OK");
    });
    // Without 0x4000, context 55 opens nothing on F1 or F3.
    f->Msgbox("no help", 0, "T", "", 55);
    EXPECT_TRUE(help::requests().isEmpty());

    // With it: F1, F3 and the button open the context in "main" and the window stays.
    bool stays = false;
    answer(seen, [&](QWidget& w) {
        auto* m = qobject_cast<frmMessage*>(&w);
        QTest::keyClick(m->Text1, Qt::Key_F1);
        QTest::keyClick(&w, Qt::Key_F3);
        m->btnHelp->click();
        stays = w.isVisible();
        forms::clickButton(w, "OK");
    });
    EXPECT_EQ(f->Msgbox("help", 0x4000, "T", "other.chm", 55), 1);
    EXPECT_TRUE(stays);
    EXPECT_EQ(seen.helpContext, 55);
    // Three requests: F1 in the text area, F3 on the window, and the Help button. Each carries
    // context 55 and the "main" window, and the box stays open afterwards.
    ASSERT_EQ(help::requests().size(), 3);
    for (const auto& r : help::requests()) {
        EXPECT_EQ(r.command, help::HelpContext);
        EXPECT_EQ(r.helpFile, chm);
        EXPECT_EQ(r.window, "main");
        EXPECT_EQ(r.contextId, 55);
    }
}

TEST(Msgbox, ColoursFollowTheScheme)
{
    auto f = withLog("colours");
    Seen seen;
    click(seen, "OK");
    f->Msgbox("scheme", 0, "T");
    EXPECT_FALSE(seen.faded);
    EXPECT_EQ(seen.textBackground, tessaly::toQColor(0x8000000F));

    f->WindowsScheme(false);
    f->EdgeColor(0x00804020);
    f->ContrastColor(0x00F0E0D0);
    click(seen, "OK");
    f->Msgbox("faded", 0, "T");
    EXPECT_TRUE(seen.faded);
    // The contrast colour's low byte is red: 0x00F0E0D0 gives red D0, green E0, blue F0 as the
    // text background.
    EXPECT_EQ(seen.textBackground, QColor(0xD0, 0xE0, 0xF0));
}

TEST(Msgbox, WindowIsFoundByName)
{
    auto f = withLog("name");
    bool found = false;
    Seen seen;
    answer(seen, [&](QWidget& w) {
        // The box must be a visible top-level widget named "frmMessage" while it is being
        // answered.
        for (QWidget* top : QApplication::topLevelWidgets())
            if (top->objectName() == "frmMessage" && top->isVisible())
                found = true;
        forms::clickButton(w, "OK");
    });
    f->Msgbox("x", 0, "T");
    EXPECT_TRUE(found);
}

TEST(Msgbox, ForwarderUsesTheObjectGivenLast)
{
    // With no foundation set, the forwarder throws an automation::Error numbered 91.
    tessaly::setLibraryFoundation(nullptr);
    try {
        tessaly::FoundationMsgbox("x", 0, "T", "", 0);
        FAIL() << "expected error 91";
    } catch (const automation::Error& e) {
        EXPECT_EQ(e.number, 91);
    }
    auto a = withLog("fwdA");
    auto b = withLog("fwdB");
    tessaly::setLibraryFoundation(a.get());
    forms::queueClick("OK");
    // Calling Msgbox on b replaces a as the foundation. The forwarded call therefore runs on b and
    // writes only to b's session log.
    b->Msgbox("b runs", 0, "T"); // Msgbox makes its own object the reference
    EXPECT_EQ(tessaly::LibraryFoundation(), b.get());
    forms::queueClick("No");
    EXPECT_EQ(tessaly::FoundationMsgbox("forwarded", 4, "T", "", 0), 7);
    EXPECT_TRUE(logLines(b->GetSessionLogName()).join("\n").contains("forwarded"));
    EXPECT_FALSE(logLines(a->GetSessionLogName()).join("\n").contains("forwarded"));
}
