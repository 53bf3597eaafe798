// KvPicShow: the start method, the sequencer with its mailbox, the slide timing and
// the end of the show.
#include "controls/slideshow/KvPicShow.h"

#include "controls/fundamentals/ControlSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/fundamentals/Trapping.h"
#include "controls/modules/TimeRoutines.h"
#include "controls/modules/Utilities.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/utilities/LibraryState.h"
#include "platform/forms/Yield.h"
#include "platform/settings/Settings.h"
#include "platform/system/ScreenSaver.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>
#include <utility>

namespace tessaly {

namespace {

// Source name for the sequencer's error traps and for its verbose and session-log lines.
const QString SeqSource = QStringLiteral("KvPicShow/Sequencer");

} // namespace

// Returns at once when the condition is already false. Otherwise a nested event loop runs, and a
// 10 ms poll leaves it when the condition turns false or when maxMs has elapsed; a negative maxMs
// means no limit. Timers, keys and closes are handled during the wait, and the condition is tested
// again only at the poll ticks.
void KvPicShow::waitWhile(const std::function<bool()>& condition, int maxMs)
{
    if (!condition())
        return;
    // A nested event loop: the wait blocks in the loop, it does not spin.
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (!condition() || (maxMs >= 0 && clock.elapsed() >= maxMs))
            loop.quit();
    });
    poll.start();
    loop.exec();
}

// Runs the step and returns true if it completes. When it throws, the error is preserved and
// logged through the application services, and their answer decides what follows: 2 runs the same
// step again, 3 skips to the next step, and any other answer ends the show and returns false.
// Answer 0, which is what happens without services, also ends the show.
bool KvPicShow::guarded(const char* section, const std::function<void()>& step)
{
    for (;;) {
        // A fresh trap on every attempt, so a retry starts with nothing captured.
        automation::Trap t(SeqSource, QString::fromLatin1(section));
        try {
            step();
            return true;
        } catch (...) {
            t.capture();
            grenlow::IAppServices* f = LibraryFoundation();
            qint16 answer = 0;
            if (f) {
                try {
                    f->AppErrorPreserve(t.source(), t.section());
                } catch (...) {
                    // The report itself failed: the show ends, and so does the run.
                    grenlow::endOnFailedReport(*f, t);
                    EndPictureShow();
                    return false;
                }
                answer = f->AppErrorLog(true, false);
                // Only the answers 1 to 3 clear the logged error; any other answer leaves it set.
                if (answer >= 1 && answer <= 3)
                    f->AppErrorClear();
            }
            if (answer == 2)
                continue; // Retry: the failed step again
            if (answer == 3)
                return true; // Ignore: the next step
            EndPictureShow();
            return false;
        }
    }
}

// ---- start ----

void KvPicShow::Vantrel()
{
    // Each start step runs under guarded. When guarded returns false, the show has already ended,
    // and ErrPassed skips every later step and the Sequencer; the catch at the end absorbs it.
    QString title;
    auto step = [&](const char* section, const std::function<void()>& body) {
        if (!guarded(section, body))
            automation::raise(automation::ErrPassed); // caught below: the show has ended
    };
    try {
        step("Initialize", [&] {
            if (grenlow::IAppServices* f = LibraryFoundation())
                f->userInteraction(QStringLiteral("Slide Show -"), QStringLiteral("Running"));
            // The title state also makes PushEvent drop commands until the title block has moved
            // the state on.
            picMode_ = PicModeTitle;
            endRequested_ = false;
            backRequested_ = false;
            closingWindow_ = nullptr;
            // The window's close ends the show as Esc does (eventFilter).
            window()->installEventFilter(this);
            unavailableCount_ = invalidCount_ = displayedCount_ = 0;
            sequencerRunning_ = false;
            // Lets EndPictureShow run once for this show.
            ended_ = false;
            setPaletteColour(this, QPalette::Window, QColor(Qt::black));
            unsetCursor();
            popupNote_.clear();
            pendingPopupNote_.clear();
            pendingCommand_ = 0;
            // The show starts at the host's StartingSlideId; CurrentSlideId reports position_ - 1.
            position_ = startingIndex_;
            extraTextTime_ = 0;
            slideTimeUp_ = false;
            holdAtTitle_ = false;
            subtitleShownAt_ = 0;
            currentPicId_ = 0;
            titleSlideShown_ = false;
            transitionTold_ = false;
            plainNextTransition_ = false;
        });
        step("Effects", [&] { initializeSymEffects(); });
        step("Title", [&] {
            // The host may replace "{PS}" through the reference. The result becomes the main title
            // slide of the first run.
            title = QStringLiteral("{PS}");
            ev().GetTitleInformation(title);
        });
        step("Cursor", [&] { CursorHide(); });
        step("GraphicsMode", [&] {
            // Runs only when the host asked for a mode change through GraphicsMode. A failure is
            // reported and the show goes on in the current mode.
            if (changeDisplayMode_ && !SetDisplayMode(newMode_))
                FoundationMsgbox(QStringLiteral("PictureShow: Error changing to 24-bit or greater graphics mode"), 0x10,
                                 QStringLiteral("Slide Show 24-bit Graphics Mode"), QString(), 0);
        });
        step("Help", [&] {
            // The library's help file is blank while the show runs; EndPictureShow puts the saved
            // one back.
            savedHelpFile_ = libraryState().helpFile;
            libraryState().helpFile.clear();
        });
        // These two lines run outside the guarded steps. The inhibition is taken under the
        // application name, or "Lumori" when that name is empty.
        showActive_ = true;
        inhibition_->inhibit(applicationName_.isEmpty() ? QStringLiteral("Lumori") : applicationName_,
                             QStringLiteral("Slide show"));
        Sequencer(title);
    } catch (const automation::Error&) {
        // The show ended in a step above (Abort or another answer).
    }
}

// ---- a run ----

void KvPicShow::Sequencer(QString& title)
{
    // Set for the whole run. While it is set, PushEvent only fills the mailbox and a pending edit
    // keeps waiting; every return path below clears it.
    sequencerRunning_ = true;
    // The slide timers stop first, so that no tick starts a second run while this one
    // waits; the full help panel of the start holds the run until it is closed.
    tmrText_->stop();
    tmrPics_->stop();
    // Holds the run while the help panel is up in its untimed form, that is with tmrHelp_ not
    // running, and the show is still active.
    waitWhile([this] { return !PicHelpText_->isHidden() && !tmrHelp_->isActive() && showActive_; });
    holdAtTitle_ = false;
    runAgain_ = true;
    runStart_ = 0; // the run's start time: 0 until the run has displayed a slide
    // Each pass takes at most one command from the mailbox. The loop continues while a command is
    // waiting or a block has asked for another pass.
    while (AreEvents() || runAgain_) {
        runAgain_ = false;
        if (!showActive_) {
            sequencerRunning_ = false;
            return;
        }
        // Command 2 ends the run at once when the show is paused, and otherwise only makes the
        // next transition plain when AdjTrans is above 2. Commands 3 and 4 move forward and back
        // with a plain transition; 5 and 6 do the same with the normal one.
        switch (PopEvent()) {
        case 2:
            if (paused()) {
                sequencerRunning_ = false;
                return;
            }
            if (ss_.AdjTrans > 2.0f)
                plainNextTransition_ = true;
            break;
        case 3: picMode_ = picModeNextImage; plainNextTransition_ = true; break;
        case 4: picMode_ = picModePreviousImage; plainNextTransition_ = true; break;
        case 5: picMode_ = picModeNextImage; break;
        case 6: picMode_ = picModePreviousImage; break;
        default: break;
        }
        verboseLine(SeqSource + QStringLiteral(" picMode = ") + QString::number(picMode_));
        bool stop = false;
        runStates(title, stop);
        if (stop) {
            sequencerRunning_ = false;
            return;
        }
    }
    // Arms the next run. A held title under pause gets a 1 ms tick. Any other paused state shows
    // the pause bars and arms no timer. Otherwise tmrPics starts only for a positive interval, so
    // ManualAdvance, which sets 0, leaves advancing to commands.
    forms::yield();
    if (holdAtTitle_) {
        if (paused()) {
            tmrPics_->setInterval(1);
            tmrPics_->start();
        }
    } else if (paused()) {
        showPauseBars(true);
    } else if (tmrPics_->interval() > 0 && showActive_) {
        tmrPics_->start();
    }
    sequencerRunning_ = false;
}

void KvPicShow::runStates(QString& title, bool& stop)
{
    // U is the last index of the list. Positions above U stand for the slides after the pictures:
    // U + 1 and U + 2 lead to the end slide, and U + 3 is reached after it.
    const qint32 U = qint32(ids_.size()) - 1;
    qint32& P = position_;
    // Each block runs only when picMode_ equals its state and no earlier block has stopped the
    // run. A block that sets a state whose block comes later in the order runs that block in the
    // same pass.
    auto block = [&](qint16 mode, const char* section, const std::function<void()>& body) {
        if (stop || picMode_ != mode)
            return;
        if (!guarded(section, body))
            stop = true;
    };
    auto askSubTitle = [&](qint32 posn, const char* tag) {
        subTitleText_.clear(); // every request starts empty
        qint32 p = posn;
        ev().GetSubTitle(p, subTitleText_);
        verboseLine(SeqSource + QLatin1String(tag) + subTitleText_);
    };

    // Steps the position back by three, or by two when the last subtitle slide belonged to P + 1.
    // From the end positions it goes to U or U - 1 directly. Example: U = 9, P = 12 gives 9; P = 5
    // with no subtitle gives 2. Below 0 the position is clamped to 0 and "at top" is shown.
    block(picModePreviousImage, "picModePreviousImage", [&] {
        pendingPopupNote_.clear();
        if (P >= U + 3)
            P = U;
        else if (P >= U + 2)
            P = U - 1;
        else {
            P = subtitleShownAt_ == P + 1 ? P - 2 : P - 3;
            if (P < 0) {
                P = 0;
                ShowFeedBack(QStringLiteral("at top"));
            }
        }
        picMode_ = picModeGetImage;
        runAgain_ = true;
    });
    // Below U + 2 the slide already prepared is shown. Beyond that the show goes to "The End", or
    // ends at once when there are no major titles.
    block(picModeNextImage, "picModeNextImage", [&] {
        if (P < U + 2) {
            pendingPopupNote_.clear();
            picMode_ = picModeDisplayImage;
        } else {
            picMode_ = noMajorTitles_ ? picModeTerminate : picModeEnd;
        }
    });
    // Without major titles the main title is skipped: the subtitle for the first position becomes
    // the first slide, or else the first picture is prepared right away. With major titles the
    // title is composed and holdAtTitle_ is set, and Sequencer's tail then arms no slide timer, so
    // the title stays until a command.
    block(PicModeTitle, "PicModeTitle", [&] {
        if (noMajorTitles_) {
            askSubTitle(P + 1, " SubTitle(0): ");
            if (!subTitleText_.isEmpty()) {
                BuildSlideShowTitle(subTitleText_, false);
                titleSlidePrepared_ = true;
                slideText_.clear();
                prepared_.srcHeight = 0;
                subtitleShownAt_ = P + 1;
                picMode_ = picModeDisplayImage;
            } else {
                PrepareNextPic();
                titleSlidePrepared_ = false;
                // A preparation that leaves the position at U + 2 ends the show here, with no
                // picture shown.
                if (P == U + 2) {
                    picMode_ = picModeTerminate;
                    holdAtTitle_ = false;
                } else if (endRequested_) {
                    stop = true;
                } else {
                    slideText_ = preparedText_;
                    picMode_ = picModeDisplayImage;
                }
            }
        } else {
            raiseShow();
            BuildSlideShowTitle(title, true);
            titleSlidePrepared_ = true;
            holdAtTitle_ = true;
            picMode_ = picModeDisplayMainTitle;
        }
    });
    // Handles both display states in one place. When leadPreLoad holds no picture, only a
    // session-log line is written, and the state still moves on below.
    if (!stop && (picMode_ == picModeDisplayImage || picMode_ == picModeDisplayMainTitle)) {
        const bool mainTitle = picMode_ == picModeDisplayMainTitle;
        if (!guarded("picModeDisplayImage", [&] {
                if (!leadPreLoad_->hasPicture()) {
                    if (grenlow::IAppServices* f = LibraryFoundation()) {
                        f->SessionLogAdd(SeqSource + QStringLiteral(" Invalid Bitmap to be played"));
                        f->AppErrorLog(false);
                    }
                } else {
                    raiseShow();
                    ShowPic(slideText_);
                    // Records whether the slide now on screen was composed rather than a picture.
                    titleSlideShown_ = titleSlidePrepared_;
                }
            }))
            stop = true;
        if (!stop) {
            // Lets commands and Esc that arrived during the paint take effect before the next
            // slide is prepared.
            forms::yield();
            if (endRequested_)
                stop = true;
        }
        if (!stop && !guarded("picModeDisplayImage", [&] {
                // The slide time is measured from here, so the preparation of the next picture
                // counts against this slide's time.
                runStart_ = ElapsedClock();
                currentPicId_ = preparedPicId_;
                // The full help appears over the main title unless the "ShowHelp" setting is "No";
                // a missing setting counts as "Yes".
                if (mainTitle &&
                    settings::getSetting(applicationName_, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                                         QStringLiteral("Yes")) != QLatin1String("No"))
                    ShowHelp(true);
                // After a picture, the subtitle for P + 1 is asked for and gets its own slide
                // first. After the subtitle slide itself, or past the list, the next picture is
                // fetched instead.
                if (P > U || subtitleShownAt_ == P + 1) {
                    subtitleShownAt_ = 0;
                    picMode_ = picModeGetImage;
                } else {
                    askSubTitle(P + 1, " SubTitle(1): ");
                    if (!subTitleText_.isEmpty()) {
                        picMode_ = PicModeBuildTitle;
                    } else {
                        subtitleShownAt_ = 0;
                        picMode_ = picModeGetImage;
                    }
                }
            }))
            stop = true;
    }
    block(picModeTerminate, "picModeTerminate", [&] { EndPictureShow(); });
    // The pop-up note's extra text time alone sets the slide timer. After it, the show goes back
    // to display while P is at most U + 1, and otherwise to the end.
    block(picModePopup, "picModePopup", [&] {
        ShowPopup(popupPosition_, popupNote_);
        const slideshow::TimerSetting ts = slideshow::timerForWait(extraTextTime_);
        tmrPics_->setInterval(ts.interval);
        slideTimeLeft_ = ts.left;
        picMode_ = P <= U + 1 ? picModeDisplayImage : (noMajorTitles_ ? picModeTerminate : picModeEnd);
    });
    // Composes the subtitle slide for P + 1 and records it in subtitleShownAt_, which both the
    // display block and the back step read. A waiting pop-up note is shown first. The timer keeps
    // the remaining time of the slide already on screen.
    block(PicModeBuildTitle, "PicModeBuildTitle", [&] {
        BuildSlideShowTitle(subTitleText_, false);
        titleSlidePrepared_ = true;
        slideText_.clear();
        prepared_.srcHeight = 0;
        subtitleShownAt_ = P + 1;
        if (!pendingPopupNote_.isEmpty()) {
            popupNote_ = pendingPopupNote_;
            popupPosition_ = pendingPopupPosition_;
            pendingPopupNote_.clear();
            picMode_ = picModePopup;
        } else {
            picMode_ = picModeDisplayImage;
        }
        SetWaitTime(runStart_);
    });
    // The follow state is chosen before the picture is prepared. A waiting note comes first. At
    // the end of the list with repeat on, the position wraps to 0. Past U + 1 the show ends, and
    // just past U it goes to the end slide.
    block(picModeGetImage, "picModeGetImage", [&] {
        qint16 follow = picModeDisplayImage;
        bool subtitleFirst = false;
        if (!pendingPopupNote_.isEmpty()) {
            popupNote_ = pendingPopupNote_;
            popupPosition_ = pendingPopupPosition_;
            pendingPopupNote_.clear();
            follow = picModePopup;
        } else if (P > U && repeat_) {
            P = 0;
            askSubTitle(1, " SubTitle(2): ");
            // runAgain_ is needed because the BuildTitle block comes earlier in the order than
            // this one.
            if (!subTitleText_.isEmpty()) {
                // The subtitle slide of the first picture comes first; the picture is
                // prepared after it has been shown.
                follow = PicModeBuildTitle;
                subtitleFirst = true;
                runAgain_ = true;
            }
        } else if (P > U + 1) {
            holdAtTitle_ = true;
            follow = picModeTerminate;
        } else if (P > U) {
            follow = noMajorTitles_ ? picModeTerminate : picModeEnd;
        }
        if (subtitleFirst) {
            picMode_ = follow;
            return;
        }
        // The load yields to the message loop, so Esc can arrive during it and is tested right
        // after.
        PrepareNextPic();
        titleSlidePrepared_ = false;
        forms::yield();
        if (endRequested_) {
            stop = true;
            return;
        }
        slideText_ = preparedText_;
        // A command's plain transition gets a 1 ms interval, which shows the slide at once;
        // otherwise the slide keeps its remaining time.
        if (plainNextTransition_)
            tmrPics_->setInterval(1);
        else
            SetWaitTime(runStart_);
        picMode_ = follow;
        // When the preparation has moved past the last picture, the end takes the place of the
        // display.
        if (P == U + 2 && picMode_ == picModeDisplayImage) {
            picMode_ = noMajorTitles_ ? picModeTerminate : picModeEnd;
            holdAtTitle_ = false;
        }
    });
    // "The End" is composed as a major title and then shown by the display block.
    block(picModeEnd, "picModeEnd", [&] {
        BuildSlideShowTitle(QStringLiteral("The End"), true);
        titleSlidePrepared_ = true;
        slideText_.clear();
        prepared_.srcHeight = 0;
        picMode_ = picModeDisplayImage;
    });
    // A block that set a state whose block comes earlier in the order runs in the next
    // pass only when runAgain is set or a command is waiting.
}

// ---- timing ----

void KvPicShow::SetWaitTime(double startTime)
{
    automation::Trap t(QStringLiteral("KvPicShow/SetWaitTime"));
    try {
        qint64 wait;
        // Under pause the bars are shown and the wait is 0. Otherwise the wait is PicTime plus
        // extra text time minus the time already elapsed, and never less than 1. Example: PicTime
        // 5000, no extra time, 3200 elapsed gives 1800; 6000 elapsed gives 1.
        if (paused()) {
            showPauseBars(true);
            wait = 0;
        } else {
            const qint64 elapsed = qint64(std::nearbyint(MilliSecDiff(startTime)));
            const qint64 slide = qint64(ss_.PicTime) + extraTextTime_;
            wait = elapsed < slide ? slide - elapsed : 1;
        }
        const slideshow::TimerSetting ts = slideshow::timerForWait(wait);
        tmrPics_->setInterval(ts.interval);
        slideTimeLeft_ = ts.left;
        // No keystrokes and no pointer moves keep the screen awake here: the show holds
        // the screen-saver inhibition for its whole length (Vantrel).
        if (ss_.ManualAdvance)
            tmrPics_->setInterval(0);
    } catch (...) {
        passOrRethrow(t);
    }
}

double KvPicShow::MilliSecDiff(double startTime)
{
    // Every wait computation also gives the message loop a turn.
    forms::yield();
    return slideshow::milliSecDiff(startTime, ElapsedClock());
}

// ---- mailbox ----

void KvPicShow::PushEvent(qint16 code)
{
    // The mailbox holds one slot, so a newer command overwrites an unread one. With no run going,
    // the run starts from a 1 ms tick rather than inside the caller.
    if (picMode_ == PicModeTitle)
        return;
    pendingCommand_ = code;
    if (sequencerRunning_)
        return;
    StartSequencer();
}

qint16 KvPicShow::PopEvent()
{
    // 0 means that no command is waiting.
    const qint16 code = pendingCommand_;
    pendingCommand_ = 0;
    return code;
}

void KvPicShow::StartSequencer()
{
    tmrPics_->stop();
    tmrText_->stop();
    // Clears any slide time left over from the interrupted slide, so a text tick cannot start a
    // second run.
    slideTimeUp_ = false;
    slideTimeLeft_ = 0;
    tmrPics_->setInterval(1);
    tmrPics_->start();
}

// ---- timers ----

void KvPicShow::tmrPics_Timer()
{
    reporting("KvPicShow/tmrPics_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("KvPicShow/tmrPics_Timer"));
        // 65535 marks a long wait that is counted down in chunks. Example: with 150000 left, the
        // first tick leaves 84465 and returns, the second leaves 18930 and makes that the
        // interval, and the third tick runs the sequencer.
        if (tmrPics_->interval() == 65535) {
            slideTimeLeft_ -= 65535;
            if (slideTimeLeft_ >= 65535)
                return;
            if (slideTimeLeft_ > 0) {
                tmrPics_->setInterval(slideTimeLeft_);
                return;
            }
        }
        // While slide text is still timed, the slide's time is only recorded as over; the text
        // tick then starts the run.
        if (tmrText_->isActive()) {
            slideTimeUp_ = true;
            tmrPics_->stop();
            return;
        }
        QString none;
        // The title is used only in the title state, so later runs pass an empty one.
        Sequencer(none);
    });
}

void KvPicShow::tmrText_Timer()
{
    reporting("KvPicShow/tmrText_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("KvPicShow/tmrText_Timer"));
        if (tmrText_->interval() == 65535) {
            textTimeLeft_ -= 65535;
            if (textTimeLeft_ >= 65535)
                return;
            if (textTimeLeft_ > 0) {
                tmrText_->setInterval(textTimeLeft_);
                return;
            }
        }
        // When the text time is over, the feedback is redrawn if it is shown; otherwise leadShow
        // is repainted.
        if (feedbackShown_)
            ShowFeedBack(feedbackText_);
        else
            leadShow_->Refresh();
        tmrText_->stop();
        if (slideTimeUp_) {
            slideTimeUp_ = false;
            tmrPics_->setInterval(1);
            tmrPics_->start();
        }
    });
}

void KvPicShow::tmrEditDetails_Timer()
{
    reporting("KvPicShow/tmrEditDetails_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("KvPicShow/tmrEditDetails_Timer"));
        // While a run is preparing the next picture, "Edit Queued" is shown once and the check
        // repeats every 100 ms.
        if (sequencerRunning_ && picMode_ == picModeGetImage) {
            if (!feedbackShown_)
                ShowFeedBack(QStringLiteral("Edit Queued"));
            tmrEditDetails_->setInterval(100);
            return;
        }
        leadShow_->Refresh();
        tmrEditDetails_->stop();
        tmrPics_->stop();
        tmrText_->stop();
        CursorShow();
        // The show counts as inactive during the host's edit, so a run that starts meanwhile
        // returns at once.
        showActive_ = false;
        // The picture on screen when E was pressed, passed as a copy because the event takes a
        // reference.
        qint32 id = editPicId_;
        ev().UpdateAlbumDetails(id);
        showActive_ = true;
        CursorHide();
        if (!paused()) {
            tmrPics_->setInterval(1);
            tmrPics_->start();
        }
    });
}

void KvPicShow::tmrEndPictureShow_Timer()
{
    reporting("KvPicShow/tmrEndPictureShow_Timer", [&](automation::Trap&) {
        verboseLine(QStringLiteral("KvPicShow/tmrEndPictureShow_Timer"));
        // All five timers stop first, so no tick starts a run during the end. A run already going
        // gets up to 2 s to return.
        for (QTimer* t : {tmrEndPictureShow_, tmrEditDetails_, tmrHelp_, tmrPics_, tmrText_})
            t->stop();
        waitWhile([this] { return sequencerRunning_; }, 2000);
        EndPictureShow();
    });
}

// ---- end ----

void KvPicShow::EndPictureShow()
{
    // ended_ makes the end run once per show; Vantrel clears it again.
    if (ended_)
        return;
    ended_ = true;
    // The close that ended the show goes on once the show has ended, also where the end
    // fails or the host deletes the control in SlideShowFinished (a close from now on
    // passes straight through); the host may have closed the window itself.
    const auto closeWindow = qScopeGuard([closing = QPointer<QWidget>(std::exchange(closingWindow_, nullptr))] {
        if (closing)
            closing->close();
    });
    automation::Trap t(QStringLiteral("KvPicShow/EndPictureShow"));
    try {
        CursorShow();
        showActive_ = false;
        // The statistics appear only when some picture was unavailable or unreadable.
        if (unavailableCount_ != 0 || invalidCount_ != 0) {
            CursorShow();
            const QString crlf = QStringLiteral("\r\n");
            FoundationMsgbox(QStringLiteral("PLAY STATISTICS") + crlf + crlf + QStringLiteral("Unavailable images: \t") +
                                 QString::number(unavailableCount_) + crlf + QStringLiteral("Images with invalid format: \t") +
                                 QString::number(invalidCount_) + crlf + QStringLiteral("Images Displayed: \t\t") +
                                 QString::number(displayedCount_) + crlf + QStringLiteral("Total Images: \t\t") +
                                 QString::number(ids_.size()),
                             0, QStringLiteral("Lumori: Slide Show"), QString(), 0);
        }
        libraryState().helpFile = savedHelpFile_;
        tmrHelp_->stop();
        tmrPics_->stop();
        tmrText_->stop();
        // leadShow is blanked before the display mode goes back to revertMode_.
        if (changeDisplayMode_) {
            leadShow_->setBitmap(0);
            leadShow_->Refresh();
            if (!SetDisplayMode(revertMode_))
                FoundationMsgbox(QStringLiteral("PictureShow: Error returned when reverting graphics mode"), 0x10,
                                 QStringLiteral("Slide Show reset Graphics Mode"), QString(), 0);
        }
    } catch (...) {
        // The inhibition is released on the failing path as well before the error is passed on.
        inhibition_->uninhibit();
        passOrRethrow(t);
    }
    inhibition_->uninhibit();
    try {
        // SlideShowFinished comes last, and an error it raises is cleared rather than reported.
        ev().SlideShowFinished();
    } catch (...) {
        automation::Err().clear();
    }
}

} // namespace tessaly
