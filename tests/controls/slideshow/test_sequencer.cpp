// Sequencer scenarios on a test clock, with timers run at once: a timed show from the
// title to "The End", manual advance, commands during a preparation, stepping back at
// the top, repeat, pause, edit, Esc, statistics, subtitles and pop-up notes.
#include "SlideShowFixture.h"

#include "platform/automation/FileNames.h"

#include <QAbstractButton>
#include <QFile>
#include <QTest>
#include <QWindow>
#include <unistd.h>

using namespace slideshowtest;

namespace {

// The slide's text time first, then the slide time: one step of the show.
bool next(SlideShowTest* t, QTimer* text, QTimer* pics)
{
    testsupport::fire(text);
    return testsupport::fire(pics);
}

} // namespace

#define NEXT() next(this, timer("tmrText"), timer("tmrPics"))

TEST_F(SlideShowTest, TimedShowFromTheTitleToTheEnd)
{
    pictures(3);
    show->Vantrel();
    EXPECT_TRUE(show->showActive());
    EXPECT_TRUE(show->holdAtTitle());
    EXPECT_FALSE(timer("tmrPics")->isActive()); // the title stands until a command
    EXPECT_EQ(show->currentPicId(), 0);
    EXPECT_TRUE(show->titleSlideShown());
    EXPECT_EQ(forms::cursorCounter(), -1); // the pointer is hidden

    qint16 space = 32;
    show->KeyPress(space);
    EXPECT_EQ(space, 0);
    EXPECT_FALSE(show->paused()); // no pause bars at the title
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 1);
    EXPECT_FALSE(show->titleSlideShown());
    EXPECT_EQ(show->lastSlideText(), QStringLiteral("«center»picture 1«/center»"));
    EXPECT_EQ(timer("tmrPics")->interval(), 6000);
    EXPECT_EQ(timer("tmrText")->interval(), 3600);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 2);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 3);
    ASSERT_TRUE(NEXT()); // "The End"
    EXPECT_TRUE(show->titleSlideShown());
    EXPECT_TRUE(show->holdAtTitle());
    EXPECT_FALSE(timer("tmrPics")->isActive());
    EXPECT_TRUE(show->showActive());
    space = 32;
    show->KeyPress(space);
    ASSERT_TRUE(NEXT());
    EXPECT_FALSE(show->showActive());

    const QStringList expected = {"GetTitleInformation {PS}", "GetSubTitle 1", "GetFileDetails 1",
                                  "GetDescriptiveText 1",     "GetSubTitle 2", "GetFileDetails 2",
                                  "GetDescriptiveText 2",     "GetSubTitle 3", "GetFileDetails 3",
                                  "GetDescriptiveText 3",     "SlideShowFinished"};
    QStringList seen;
    for (const QString& e : host.events)
        if (e != QLatin1String("Show"))
            seen << e;
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(show->displayedCount(), 3);
    EXPECT_TRUE(prompts().isEmpty()); // every picture shown: no statistics
    EXPECT_GE(forms::cursorCounter(), 0);
    EXPECT_FALSE(show->screenSaver().held());
}

TEST_F(SlideShowTest, PreparationTimeCountsAgainstTheSlide)
{
    show->NoMajorTitles(true);
    pictures(3);
    host.duringDetails = [this](qint32 id) {
        if (id == 2)
            now += 1.5;
        if (id == 3)
            now += 7.0;
    };
    show->Vantrel();
    EXPECT_EQ(show->currentPicId(), 1);
    EXPECT_EQ(timer("tmrPics")->interval(), 4500);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(timer("tmrPics")->interval(), 1);
}

TEST_F(SlideShowTest, ManualAdvanceWaitsForCommands)
{
    set("ManualAdvance", "True");
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    EXPECT_EQ(show->currentPicId(), 1);
    EXPECT_FALSE(timer("tmrPics")->isActive());
    qint16 pgdn = 34;
    show->KeyDown(pgdn, 0);
    EXPECT_EQ(show->feedbackText(), QStringLiteral("next"));
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 2);
    EXPECT_EQ(show->lastEffect(), 1000); // stepped plainly
    EXPECT_FALSE(timer("tmrPics")->isActive());
}

TEST_F(SlideShowTest, OnlyTheLastOfTwoCommandsDuringAPreparationIsCarriedOut)
{
    show->NoMajorTitles(true);
    pictures(4);
    host.duringDetails = [this](qint32 id) {
        if (id == 3) {
            show->QueueMouseCommand(1); // previous
            show->QueueMouseCommand(2); // next, replacing it
        }
    };
    show->Vantrel();
    ASSERT_TRUE(NEXT()); // shows 2, prepares 3, then takes "next" at once
    EXPECT_EQ(show->currentPicId(), 3);
    EXPECT_EQ(host.only(QStringLiteral("GetFileDetails")),
              QStringList({"GetFileDetails 1", "GetFileDetails 2", "GetFileDetails 3", "GetFileDetails 4"}));
}

TEST_F(SlideShowTest, PageUpAtTheTopPreparesTheFirstPictureAgain)
{
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    qint16 pgup = 33;
    show->KeyDown(pgup, 0);
    ASSERT_TRUE(NEXT()); // back to the top, then the first picture again in the same run
    EXPECT_EQ(show->feedbackText(), QStringLiteral("at top"));
    EXPECT_EQ(show->currentPicId(), 1);
    EXPECT_EQ(host.only(QStringLiteral("GetFileDetails")),
              QStringList({"GetFileDetails 1", "GetFileDetails 2", "GetFileDetails 1", "GetFileDetails 2"}));
}

TEST_F(SlideShowTest, RepeatStartsAgainAtTheFirstPicture)
{
    show->NoMajorTitles(true);
    show->SlideShowRepeat(true);
    pictures(2);
    show->Vantrel();
    ASSERT_TRUE(NEXT());
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 1);
    EXPECT_TRUE(show->showActive());
    qint16 r = 'r';
    show->KeyPress(r);
    EXPECT_EQ(show->feedbackText(), QStringLiteral("Repeat: OFF"));
}

TEST_F(SlideShowTest, PauseHoldsTheShowAndStepsStayPaused)
{
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    qint16 space = 32;
    show->KeyPress(space);
    EXPECT_TRUE(show->paused());
    ASSERT_TRUE(NEXT());
    EXPECT_FALSE(timer("tmrPics")->isActive());
    EXPECT_EQ(show->currentPicId(), 1);
    qint16 pgdn = 34;
    show->KeyDown(pgdn, 0);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 2);
    EXPECT_TRUE(show->paused());
    EXPECT_FALSE(timer("tmrPics")->isActive());
    space = 32;
    show->KeyPress(space);
    EXPECT_FALSE(show->paused());
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 3);
}

// The control's own mouse-down steps the show as the picture's does: a right click on a
// pause bar shows the next slide, a left click the previous one; the help panel keeps its
// clicks.
TEST_F(SlideShowTest, ClicksOnThePauseBarsStepTheShow)
{
    form.resize(640, 480);
    show->resize(640, 480);
    form.show();
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    qint16 space = 32;
    show->KeyPress(space);
    ASSERT_TRUE(show->paused());
    QWidget* bar = show->findChild<QWidget*>(QStringLiteral("shape2"));
    ASSERT_TRUE(bar && bar->isVisible());
    QTest::mouseClick(bar, Qt::RightButton);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 2);
    EXPECT_TRUE(show->paused());
    QTest::mouseClick(bar, Qt::LeftButton);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 1);
    // A click on the help panel is the panel's.
    show->helpPanel()->show();
    show->helpPanel()->raise();
    QTest::mouseClick(show->helpPanel(), Qt::RightButton, {}, QPoint(5, 5));
    EXPECT_FALSE(NEXT());
    EXPECT_EQ(show->currentPicId(), 1);
}

TEST_F(SlideShowTest, EditRequestSuspendsAndResumes)
{
    pictures(2);
    show->Vantrel();
    qint16 e = 'e';
    show->KeyPress(e);
    EXPECT_EQ(e, 'e'); // before any picture: not taken
    show->NoMajorTitles(true);
    show->Vantrel();
    e = 'E';
    show->KeyPress(e);
    EXPECT_EQ(e, 0);
    ASSERT_TRUE(tick("tmrEditDetails"));
    EXPECT_TRUE(host.events.contains(QStringLiteral("UpdateAlbumDetails 1")));
    EXPECT_TRUE(timer("tmrPics")->isActive());
    EXPECT_EQ(timer("tmrPics")->interval(), 1);
    EXPECT_TRUE(show->showActive());
}

// An edit asked for while the next picture is being prepared waits for the preparation;
// it is raised for the picture that was on the screen when E was pressed, also when the
// show has moved on to the next picture by the time it runs.
TEST_F(SlideShowTest, AWaitingEditIsForThePictureItWasAskedFor)
{
    show->NoMajorTitles(true);
    pictures(3);
    host.duringDetails = [this](qint32 id) {
        if (id != 2)
            return;
        // Picture 1 on the screen, picture 2 being prepared.
        qint16 e = 'e';
        show->KeyPress(e);
        timer("tmrEditDetails")->setInterval(600000); // fired by the test alone
        qint16 pageDown = 34;
        show->KeyDown(pageDown, 0);
    };
    show->Vantrel();
    ASSERT_EQ(show->currentPicId(), 2);
    ASSERT_TRUE(tick("tmrEditDetails"));
    EXPECT_EQ(host.only(QStringLiteral("UpdateAlbumDetails")), QStringList{QStringLiteral("UpdateAlbumDetails 1")});
}

TEST_F(SlideShowTest, EscEndsTheShow)
{
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    qint16 esc = 27;
    show->KeyDown(esc, 0);
    EXPECT_TRUE(host.events.contains(QStringLiteral("SaveSlideShow 2 3")));
    EXPECT_FALSE(timer("tmrPics")->isActive());
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_FALSE(show->showActive());
    EXPECT_EQ(host.events.last(), QStringLiteral("SlideShowFinished"));
    EXPECT_TRUE(tessaly::KvPicShow::pointerShown());
    EXPECT_EQ(services.callsTo(QStringLiteral("userInteraction")).last().args,
              QStringList({"Slide Show -", "Escape Exit"}));
}

// The window the show runs in closed by the window manager (its close button): the show
// ends as Esc ends it, the window staying until the end event has been raised, and then
// it closes. Closed again once the show has ended, it closes at once.
TEST_F(SlideShowTest, ClosingItsWindowEndsTheShowAsEscDoes)
{
    show->NoMajorTitles(true);
    pictures(3);
    form.show();
    ASSERT_TRUE(form.windowHandle());
    show->Vantrel();
    ASSERT_TRUE(show->showActive());
    // What the window system does on the window manager's close.
    form.windowHandle()->close();
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(host.events.contains(QStringLiteral("SaveSlideShow 2 3")));
    EXPECT_FALSE(timer("tmrPics")->isActive());
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_FALSE(show->showActive());
    EXPECT_EQ(host.only(QStringLiteral("SlideShowFinished")).size(), 1);
    EXPECT_EQ(host.events.last(), QStringLiteral("SlideShowFinished"));
    EXPECT_TRUE(tessaly::KvPicShow::pointerShown());
    EXPECT_EQ(services.callsTo(QStringLiteral("userInteraction")).last().args,
              QStringList({"Slide Show -", "Window Close"}));
    EXPECT_FALSE(form.isVisible());

    form.show();
    form.windowHandle()->close();
    EXPECT_FALSE(form.isVisible());
    EXPECT_EQ(host.only(QStringLiteral("SlideShowFinished")).size(), 1);
}

// A host that lets the control go as the show ends (deleted in SlideShowFinished): the
// window whose close ended the show still closes.
TEST_F(SlideShowTest, AWindowClosedForAShowWhoseHostDeletesItAtTheEndCloses)
{
    struct DeletingHost : RecordingShowHost {
        tessaly::KvPicShow** show = nullptr;
        void SlideShowFinished() override
        {
            RecordingShowHost::SlideShowFinished();
            delete std::exchange(*show, nullptr);
        }
    } deleting;
    deleting.show = &show;
    show->setEventListener(&deleting);
    show->NoMajorTitles(true);
    pictures(3);
    form.show();
    ASSERT_TRUE(form.windowHandle());
    show->Vantrel();
    form.windowHandle()->close();
    EXPECT_TRUE(form.isVisible());
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_EQ(show, nullptr);
    EXPECT_EQ(deleting.only(QStringLiteral("SlideShowFinished")).size(), 1);
    EXPECT_FALSE(form.isVisible());
}

TEST_F(SlideShowTest, StatisticsCountUnavailableAndUnreadablePictures)
{
    show->NoMajorTitles(true);
    pictures(3);
    host.files[2] = dir + QStringLiteral("/missing.jpg");
    testsupport::writeFile(host.files[3], "this is no picture");
    show->Vantrel();
    EXPECT_EQ(show->unavailableCount(), 1);
    EXPECT_EQ(show->invalidCount(), 1);
    ASSERT_TRUE(tick("tmrEndPictureShow"));
    EXPECT_FALSE(show->showActive());
    const QStringList p = prompts();
    ASSERT_EQ(p.size(), 1) << p;
    EXPECT_EQ(p.first(), QStringLiteral("PLAY STATISTICS\r\n\r\nUnavailable images: \t1\r\nImages with invalid format: \t1\r\n"
                                        "Images Displayed: \t\t1\r\nTotal Images: \t\t3"));
    EXPECT_EQ(services.callsTo(QStringLiteral("Msgbox")).first().args.value(2), QStringLiteral("Lumori: Slide Show"));
}

TEST_F(SlideShowTest, NamesNotInUtf8AndRelativePathsAreShown)
{
    // A picture named in Latin-1, and one the host names relative to the current folder.
    show->NoMajorTitles(true);
    pictures(3);
    const QByteArray latin1 = fsname::encode(dir) + "/caf\xe9.jpg";
    ASSERT_EQ(::rename(fsname::encode(host.files[1]).constData(), latin1.constData()), 0);
    host.files[1] = fsname::decode(latin1);
    const QByteArray before = QDir::currentPath().toUtf8();
    ASSERT_EQ(::chdir(fsname::encode(dir).constData()), 0);
    host.files[3] = QStringLiteral("pic3.jpg");
    show->Vantrel();
    runTicks(20);
    ASSERT_EQ(::chdir(before.constData()), 0);
    EXPECT_EQ(show->unavailableCount(), 0);
    EXPECT_EQ(show->invalidCount(), 0);
    EXPECT_EQ(show->displayedCount(), 3);
    EXPECT_FALSE(show->showActive());
    EXPECT_TRUE(prompts().isEmpty()) << prompts(); // no play statistics: nothing was left out
}

TEST_F(SlideShowTest, AHostWithoutFilesEndsTheShowAtOnce)
{
    show->NoMajorTitles(true);
    pictures(0);
    show->Vantrel();
    EXPECT_FALSE(show->showActive());
    EXPECT_EQ(host.events.last(), QStringLiteral("SlideShowFinished"));
}

TEST_F(SlideShowTest, SubtitleAnswersStartEmptyAndRatingsAreRefusedOnThem)
{
    show->NoMajorTitles(true);
    pictures(3);
    host.subtitles[2] = QStringLiteral("Part two");
    show->Vantrel();
    ASSERT_TRUE(NEXT()); // the subtitle slide
    EXPECT_TRUE(show->titleSlideShown());
    qint16 f = 'f', seven = '7';
    show->KeyPress(f);
    show->KeyPress(seven);
    EXPECT_TRUE(host.only(QStringLiteral("SetFlagged")).isEmpty());
    EXPECT_TRUE(host.only(QStringLiteral("SetQualityRating")).isEmpty());
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 2);
    ASSERT_TRUE(NEXT());
    EXPECT_EQ(show->currentPicId(), 3); // no second "Part two" before picture 3
    EXPECT_FALSE(show->titleSlideShown());
    seven = '7';
    show->KeyPress(seven);
    EXPECT_EQ(host.only(QStringLiteral("SetQualityRating")), QStringList({"SetQualityRating 3 7"}));
    EXPECT_EQ(show->feedbackText(), QStringLiteral("Rating: 7"));
    host.flagAnswer = QStringLiteral("Flag removed");
    f = 'F';
    show->KeyPress(f);
    EXPECT_EQ(show->feedbackText(), QStringLiteral("Flag removed"));
}

TEST_F(SlideShowTest, AnUnknownTransitionIsToldOncePerShow)
{
    set("Transition", "Bogus");
    show->NoMajorTitles(true);
    pictures(3);
    show->Vantrel();
    NEXT();
    NEXT();
    EXPECT_EQ(prompts(), QStringList({"Transition effect 'Bogus' not recognised"}));
    EXPECT_EQ(show->lastEffect(), 1000);
}

TEST_F(SlideShowTest, PopupNoteAddsItsTimeAndIsDrawnOverThePicture)
{
    show->NoMajorTitles(true);
    pictures(2, QSize(400, 300));
    host.notes[1] = QStringLiteral("Hello there");
    show->Vantrel();
    EXPECT_EQ(timer("tmrPics")->interval(), 6000);
    ASSERT_TRUE(NEXT()); // the note after the picture's time
    EXPECT_EQ(timer("tmrPics")->interval(), 3000); // 2000 + 2 words x 500
    const QImage canvas = show->screenControl()->screen().picture();
    int drawn = 0;
    for (int y = 0; y < canvas.height(); y += 2)
        for (int x = 0; x < canvas.width(); x += 2)
            if (qAlpha(canvas.pixel(x, y)) > 0)
                ++drawn;
    EXPECT_GT(drawn, 50);
}

TEST_F(SlideShowTest, FirstSlideGetsTheOpeningTransitionOnlyOnce)
{
    set("Transition", "Wipes - Single");
    show->NoMajorTitles(true);
    pictures(2);
    show->Vantrel();
    EXPECT_EQ(show->lastEffect(), 16001);
    ASSERT_TRUE(NEXT());
    EXPECT_GE(show->lastEffect(), 2000);
    EXPECT_LE(show->lastEffect(), 2007);
    EXPECT_EQ(show->slidesPainted(), 2);
}

TEST_F(SlideShowTest, ListsAreMadeZeroBased)
{
    automation::IdList ids;
    ids.lowerBound = -3;
    ids.ids = {7, 8, 9};
    show->ImageArray(ids);
    EXPECT_EQ(show->pictureList(), QList<qint32>({7, 8, 9}));
    ids.lowerBound = 1;
    ids.ids = {4, 5};
    show->ImageArray(ids);
    EXPECT_EQ(show->pictureList(), QList<qint32>({4, 5}));
}

TEST_F(SlideShowTest, TimeKeysShowTheNewTime)
{
    pictures(1);
    qint16 k = '+';
    show->KeyPress(k);
    EXPECT_EQ(show->settings().PicTime, 7000);
    EXPECT_EQ(show->feedbackText(), QStringLiteral("7"));
    for (int i = 0; i < 7; ++i) {
        k = '-';
        show->KeyPress(k);
    }
    EXPECT_EQ(show->settings().PicTime, 800);
    EXPECT_EQ(show->feedbackText(), QLocale().toString(0.8, 'f', 1));
}

TEST_F(SlideShowTest, PointerCounterHidesAndShows)
{
    tessaly::KvPicShow::CursorHide();
    EXPECT_EQ(forms::cursorCounter(), -1);
    tessaly::KvPicShow::CursorHide();
    EXPECT_EQ(forms::cursorCounter(), -1);
    tessaly::KvPicShow::CursorShow();
    EXPECT_GE(forms::cursorCounter(), 0); // two hides and one show: visible
    EXPECT_TRUE(tessaly::KvPicShow::pointerShown());
    forms::resetCursorCounter();
    forms::showCursor(false);
    forms::showCursor(false); // the counter stands at -2
    tessaly::KvPicShow::CursorHide();
    EXPECT_EQ(forms::cursorCounter(), -1);
}

TEST_F(SlideShowTest, SettingsFromTheContextAndAFailingFormatter)
{
    set("PicTime", "abc");
    show->ctxSSSettings(&ctx);
    EXPECT_EQ(show->settings().PicTime, 6000);
    EXPECT_TRUE(show->settings().ShowText);
    services.getObjectFailure = QStringLiteral("no such object");
    services.cache.clear();
    tessaly::setLibraryTextFormatter({});
    show->SetContext(&services, 0, 0, services.applicationName);
    EXPECT_EQ(testsupport::errorMessages(services), 1);
}

namespace {

class FailingTitleHost : public RecordingShowHost {
public:
    int failures = 1;
    void GetTitleInformation(QString& TitleDetails) override
    {
        RecordingShowHost::GetTitleInformation(TitleDetails);
        if (failures-- > 0)
            automation::raise(5, QStringLiteral("host"), QStringLiteral("no title"));
    }
};

} // namespace

TEST_F(SlideShowTest, AnErrorAnswerRetriesIgnoresOrEndsTheShow)
{
    FailingTitleHost failing;
    failing.files = host.files;
    show->setEventListener(&failing);
    pictures(1);
    failing.files = host.files;
    failing.texts = host.texts;
    services.appErrorLogAnswer = 2; // Retry: the title is asked again
    show->Vantrel();
    EXPECT_EQ(failing.only(QStringLiteral("GetTitleInformation")).size(), 2);
    EXPECT_TRUE(show->showActive());
    failing.failures = 1;
    services.appErrorLogAnswer = 1; // Abort: the show ends
    show->Vantrel();
    EXPECT_FALSE(show->showActive());
    EXPECT_EQ(failing.events.last(), QStringLiteral("SlideShowFinished"));
}

TEST_F(SlideShowTest, HelpPanelFullAtTheStartAndShortOnF1)
{
    settings::saveSetting(services.applicationName, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                          QStringLiteral("Yes"));
    pictures(2);
    show->Vantrel();
    QWidget* panel = show->helpPanel();
    ASSERT_FALSE(panel->isHidden()); // the full panel, with its Close button
    auto* close = panel->findChild<QAbstractButton*>(QStringLiteral("btnCloseHelp"));
    auto* dontShow = panel->findChild<QAbstractButton*>(QStringLiteral("ChkDontShow"));
    ASSERT_TRUE(close && dontShow);
    EXPECT_FALSE(close->isHidden());
    dontShow->click();
    EXPECT_EQ(settings::getSetting(services.applicationName, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp")),
              QStringLiteral("No"));
    // The next run waits in the event loop until the panel is closed.
    QTimer::singleShot(30, close, [close] { close->click(); });
    qint16 space = 32;
    show->KeyPress(space);
    ASSERT_TRUE(NEXT());
    EXPECT_TRUE(panel->isHidden());
    EXPECT_EQ(show->currentPicId(), 1);
    // F1: the short panel for five seconds; the slide time stops meanwhile.
    qint16 f1 = 112;
    show->KeyDown(f1, 0);
    EXPECT_EQ(f1, 0);
    EXPECT_FALSE(panel->isHidden());
    EXPECT_TRUE(close->isHidden());
    EXPECT_FALSE(timer("tmrPics")->isActive());
    ASSERT_TRUE(tick("tmrHelp"));
    EXPECT_TRUE(panel->isHidden());
    EXPECT_TRUE(timer("tmrPics")->isActive());
}

TEST_F(SlideShowTest, AFailingDisplayModeChangeIsToldAndTheShowGoesOn)
{
    show->NoMajorTitles(true);
    pictures(1);
    show->GraphicsMode(true, QStringLiteral("1x1 [7 bits] 1Hz"), QString());
    show->Vantrel();
    EXPECT_TRUE(prompts().contains(QStringLiteral("PictureShow: Error changing to 24-bit or greater graphics mode")))
        << prompts();
    EXPECT_EQ(show->currentPicId(), 1);
}
