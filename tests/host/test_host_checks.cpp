// lumori-host --textsel in-process: closing the window takes the rows as they stand, so a
// separator the selector refuses is checked first; the window stays open and the refused
// text never reaches the settings file. lumori-host --slideshow in-process: the show's
// window closed by the window manager ends the show and the run with 0.

#include "tests/common/Allowance.h"
#include "controls/fundamentals/Fundamentals.h"
#include "controls/slideshow/KvPicShow.h"
#include "controls/textsel/KvTextLine.h"
#include "controls/textsel/KvTextSel.h"
#include "host/HostSetup.h"
#include "host/SlideShowHost.h"
#include "host/TextSelHost.h"
#include "platform/forms/Modal.h"
#include "tests/common/TestSupport.h"

#include <QApplication>
#include <QDir>
#include <QLineEdit>
#include <QImage>
#include <QMainWindow>
#include <QTest>
#include <QTimer>
#include <QWindow>
#include <gtest/gtest.h>

TEST(TextSelHostChecks, ClosingWithARefusedSeparatorKeepsTheWindowAndTheFile)
{
    forms::clearAnswers();
    forms::clearShownLog();
    QMainWindow main;
    tessaly::Fundamentals* fundamentals = lumorihost::setUpMainWindow(main);
    const QString file = QDir(fundamentals->ApplicationPath()).filePath(QStringLiteral("textsel.kvx"));
    bool stayed = false;
    QTimer::singleShot(0, &main, [&] {
        auto* sel = dynamic_cast<tessaly::KvTextSel*>(main.findChild<QWidget*>(QStringLiteral("KvTextSel")));
        ASSERT_NE(sel, nullptr);
        main.activateWindow();
        QApplication::setActiveWindow(&main);
        QTest::qWaitForWindowActive(&main, testsupport::ChildProgramAllowanceMs);
        QLineEdit* box = sel->row(0)->txtText;
        QTest::mouseClick(box, Qt::LeftButton);
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("x[y]z"));
        main.close();
        stayed = main.isVisible();
        // Put right, the window closes and the run ends.
        box->selectAll();
        QTest::keyClicks(box, QStringLiteral("; "));
        main.close();
        if (main.isVisible())
            qApp->exit(1);
    });
    lumorihost::runTextSel(*qApp, main, *fundamentals, QString(), false);
    EXPECT_TRUE(stayed);
    int separatorMessages = 0;
    for (const forms::Shown& s : forms::shownLog())
        separatorMessages += s.text.startsWith(QStringLiteral("The separator cannot hold")) ? 1 : 0;
    EXPECT_EQ(separatorMessages, 1);
    const QByteArray saved = testsupport::readFile(file);
    EXPECT_FALSE(saved.isEmpty());
    EXPECT_FALSE(saved.contains("x[y]z")) << saved.constData();
    forms::clearAnswers();
}

// The host's window follows a control that grew: it holds the control whole, also where
// the control's fit grew the window's central area past the window itself (the area is
// then no measure of the room the window gives).
TEST(HostWindow, GrowsToHoldItsControl)
{
    QMainWindow main;
    auto* area = new QWidget;
    main.setCentralWidget(area);
    auto* control = new QWidget(area);
    control->setGeometry(0, 0, 700, 500);
    main.resize(700, 500);
    main.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&main));
    area->resize(861, 500); // as a fit grows the control's holder
    control->resize(1098, 520);
    lumorihost::growWindowToHold(*control, control->size());
    EXPECT_GE(main.width(), 1098);
    EXPECT_GE(main.height(), 520);
    // A window that holds the control already keeps its size.
    const QSize held = main.size();
    lumorihost::growWindowToHold(*control, QSize(600, 400));
    EXPECT_EQ(main.size(), held);
}

// The slide show's window closed by the window manager while the show runs (its help
// panel up at the start): the show ends as Esc ends it, and the run ends with 0.
TEST(SlideShowHostChecks, ClosingTheWindowEndsTheShowAndTheRunWithZero)
{
    QMainWindow main;
    tessaly::Fundamentals* fundamentals = lumorihost::setUpMainWindow(main);
    const QString pictures = testsupport::makeFolder(QStringLiteral("show closed by its window"));
    for (int i = 1; i <= 2; ++i) {
        QImage picture(160, 120, QImage::Format_RGB32);
        picture.fill(QColor::fromHsv(i * 90, 200, 200));
        ASSERT_TRUE(picture.save(QDir(pictures).filePath(QStringLiteral("picture %1.jpg").arg(i)), "JPG"));
    }
    bool closed = false;
    QTimer watch;
    watch.setInterval(20);
    QObject::connect(&watch, &QTimer::timeout, &main, [&] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* show = w->findChild<tessaly::KvPicShow*>();
            if (!closed && show && show->showActive() && w->windowHandle()) {
                closed = true;
                // What the window system does on the window manager's close.
                w->windowHandle()->close();
            }
        }
    });
    watch.start();
    QTimer::singleShot(testsupport::ChildProgramAllowanceMs, &main, [] { qApp->exit(2); });
    const int rc = lumorihost::runSlideShow(*qApp, main, *fundamentals, pictures, QString(), QString(), false);
    EXPECT_TRUE(closed);
    EXPECT_EQ(rc, 0);
}
