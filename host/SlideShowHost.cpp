/*
 * Plays the pictures of a folder as a full-screen slide show and, for a screenshot or an offscreen
 * run, steers it to its end without a person. FolderShowHost answers the show's requests from the
 * folder's picture list, indexed from 1 by Id, and records every request in events. runSlideShow
 * fills a settings context, builds the show in a form of its own, forwards keys through
 * KeyForwarder and runs the event loop. In automatic runs a 20 ms poll closes the help panel,
 * leaves the title with a space, saves the screen once the first picture and its text are shown,
 * then sends Esc; the show's end quits the loop, or a 60 s guard does.
 */
#include "host/SlideShowHost.h"

#include "controls/fundamentals/Fundamentals.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/context/ContextCls.h"
#include "host/GridHost.h"
#include "host/HeadlessRun.h"
#include "platform/automation/FileNames.h"
#include "platform/forms/Untrapped.h"
#include "platform/scripting/Paths.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMainWindow>
#include <QPushButton>
#include <QTimer>
#include <cstdio>

namespace lumorihost {

namespace {

// The host forwards its form's keys to the show, as the show expects of its host:
// Esc, PgUp, PgDn and F1 as key codes, characters as characters. KeyDown and KeyPress
// pass their failures on; the filter is called by the message loop, which cannot take
// one, so such a failure ends the run (forms/Untrapped.h).
class KeyForwarder : public QObject {
public:
    KeyForwarder(tessaly::KvPicShow* show, QString applicationName)
        : show_(show), applicationName_(std::move(applicationName))
    {
    }

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        return forms::atTheTop(applicationName_, QStringLiteral("lumori-host/KeyForwarder"),
                               [&] { return forward(event); });
    }

private:
    bool forward(QEvent* event)
    {
        // Only key presses are looked at; releases and every other event pass on.
        if (event->type() != QEvent::KeyPress)
            return false;
        auto* key = static_cast<QKeyEvent*>(event);
        qint16 code = 0;
        switch (key->key()) {
        // Esc, PgUp, PgDn and F1 become the codes KeyDown takes, and such a key is consumed.
        case Qt::Key_Escape: code = 27; break;
        case Qt::Key_PageUp: code = 33; break;
        case Qt::Key_PageDown: code = 34; break;
        case Qt::Key_F1: code = 112; break;
        default: break;
        }
        if (code != 0) {
            show_->KeyDown(code, 0);
            return true;
        }
        const QString text = key->text();
        // Only a single ASCII character goes to KeyPress; 'a' is sent as 97, while é or a text of
        // several characters passes on unforwarded.
        if (text.size() == 1 && text[0].unicode() < 128) {
            qint16 ascii = qint16(text[0].unicode());
            show_->KeyPress(ascii);
            // The event is consumed only when ascii is 0 after the call.
            return ascii == 0;
        }
        return false;
    }

    tessaly::KvPicShow* show_;
    QString applicationName_;
};

} // namespace

// The picture list is read once here; folder_ is declared before files_, so it is already set when
// pictureFiles runs.
FolderShowHost::FolderShowHost(QString folder) : folder_(std::move(folder)), files_(pictureFiles(folder_)) {}

void FolderShowHost::GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab,
                                    qint32& srcTop, qint32& srcLeft, qint32& srcHeight, qint32& srcWidth,
                                    QString& PopUpNote, qint32& PopupPosition)
{
    events << QStringLiteral("GetFileDetails %1").arg(Id);
    // Ids run from 1, so Id 3 is files_[2]; an Id outside 1..count gives an empty file name.
    filename = Id >= 1 && Id <= files_.size() ? scripting::joinPath(folder_, files_[Id - 1]) : QString();
    rotation = 0;
    sn = 0;
    volLab.clear();
    srcTop = srcLeft = srcHeight = srcWidth = 0;
    PopUpNote.clear();
    PopupPosition = 0;
}

void FolderShowHost::GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                                        QString& displayInfo)
{
    events << QStringLiteral("GetDescriptiveText %1").arg(Id);
    // Same 1-based bounds as GetFileDetails; the text is the file name in display form.
    displayInfo = Id >= 1 && Id <= files_.size() ? fsname::display(files_[Id - 1]) : QString();
}

void FolderShowHost::GetTitleInformation(QString& TitleDetails)
{
    // The incoming TitleDetails is recorded before it is overwritten.
    events << QStringLiteral("GetTitleInformation ") + TitleDetails;
    // The slash is removed first so that the name is taken from a path ending in the folder
    // itself.
    const QString folder = scripting::withoutSlash(folder_);
    TitleDetails = QStringLiteral("Pictures of ") + fsname::display(fsname::nameOf(folder));
}

void FolderShowHost::GetSubTitle(qint32& posn, QString& SubTitleInfo)
{
    events << QStringLiteral("GetSubTitle %1").arg(posn);
    SubTitleInfo.clear();
}

void FolderShowHost::SlideShowFinished()
{
    events << QStringLiteral("SlideShowFinished");
    // runSlideShow's exit code depends on finished; onFinished is optional and only called when
    // set.
    finished = true;
    if (onFinished)
        onFinished();
}

void FolderShowHost::Show() { events << QStringLiteral("Show"); }

int runSlideShow(QApplication& app, QMainWindow& main, tessaly::Fundamentals& fundamentals, const QString& folder,
                 const QString& transition, const QString& screenshot, bool offscreen)
{
    // The context of the run's timers: one still pending when the run ends goes with it.
    QObject runScope;
    FolderShowHost host(folder);
    if (host.files().isEmpty()) {
        std::fprintf(stderr, "lumori-host: no pictures in %s\n", qPrintable(folder));
        return 1;
    }
    // Automatic runs drive the show themselves and use a shorter picture time.
    const bool automatic = offscreen || !screenshot.isEmpty();

    grenlow::ContextCls ctx;
    const QString tag = QStringLiteral("SS");
    ctx.Value(tag, QStringLiteral("PicTime"), automatic ? QStringLiteral("1") : QStringLiteral("4"));
    ctx.Value(tag, QStringLiteral("ShowText"), QStringLiteral("True"));
    ctx.Value(tag, QStringLiteral("TextPerTime"), QStringLiteral("60"));
    ctx.Value(tag, QStringLiteral("Transition"), transition.isEmpty() ? QStringLiteral("Random") : transition);
    ctx.Value(tag, QStringLiteral("AdjTrans"), QStringLiteral("100"));
    ctx.Value(tag, QStringLiteral("TranslucentBkg"), QStringLiteral("True"));
    ctx.Value(tag, QStringLiteral("MaxMagnification"), QStringLiteral("300"));
    ctx.Value(tag, QStringLiteral("PanPanoramas"), QStringLiteral("Display then Pan"));
    ctx.Value(tag, QStringLiteral("PanAspectRatio"), QStringLiteral("2.5"));
    // Text styles as a user picks them: the slide text with a drop shadow and a rim in a
    // warm highlight colour, the titles with a halo in it (colours as &HBBGGRR&).
    ctx.Value(tag, QStringLiteral("SlideTextStyle"), QStringLiteral("5"));
    ctx.Value(tag, QStringLiteral("SlideTextHiliteColor"), QString::number(0x0080FF));
    ctx.Value(tag, QStringLiteral("SlideShadowColor"), QString::number(0x202020));
    for (const char* title : {"Title", "Subt"}) {
        ctx.Value(tag, QLatin1String(title) + QStringLiteral("TextStyle"), QStringLiteral("7"));
        ctx.Value(tag, QLatin1String(title) + QStringLiteral("TextHiliteColor"), QString::number(0x00C0FF));
    }

    // The show's own form, over the whole screen.
    QWidget form;
    form.setWindowTitle(QStringLiteral("Slide Show"));
    auto* show = new tessaly::KvPicShow(&form);
    show->setEventListener(&host);
    show->SetContext(&fundamentals, 0, 0, QStringLiteral("Lumori Deluxe"));
    show->ctxSSSettings(&ctx);
    automation::IdList ids;
    // The id list starts at 1, matching the Ids GetFileDetails accepts, so ids 1..count cover
    // every file.
    ids.lowerBound = 1;
    for (int i = 1; i <= host.files().size(); ++i)
        ids.ids << i;
    show->ImageArray(ids);
    KeyForwarder keys(show, fundamentals.ApplicationName());
    // The filter sits on both the form and the show, so keys are forwarded whichever of the two
    // receives them.
    form.installEventFilter(&keys);
    show->installEventFilter(&keys);
    form.showFullScreen();
    show->Resize();
    form.resize(show->size());

    int exitCode = 0;
    // Quitting is deferred to the next turn of the loop, after SlideShowFinished has returned to
    // the show, and the timer belongs to runScope.
    host.onFinished = [&] { QTimer::singleShot(0, &runScope, [&] { app.quit(); }); };

    tessaly::ShowView* screen = show->screenControl();
    bool firstSaved = false, shotSaved = false, midSaved = false;
    // shot.png becomes shot-transition.png; a name without .png just gets the suffix, so shot also
    // becomes shot-transition.png.
    QString midFile = screenshot;
    if (midFile.endsWith(QLatin1String(".png"), Qt::CaseInsensitive))
        midFile.chop(4);
    midFile += QStringLiteral("-transition.png");
    bool helpSaved = false;
    // Derived from midFile, so shot.png gives shot-help.png.
    QString helpFile = midFile;
    helpFile.replace(QStringLiteral("-transition.png"), QStringLiteral("-help.png"));
    if (automatic) {
        screen->frameObserver = [&](const QImage& frame, int step, int steps) {
            // Half way through the first picture's transition (the second slide painted,
            // after the title).
            if (!midSaved && !screenshot.isEmpty() && show->slidesPainted() == 2 && steps > 1 && step == steps / 2) {
                midSaved = saveScreenshot(frame, midFile);
            }
        };
        auto* poll = new QTimer(&form);
        // Every 20 ms the poll looks at the show's state and acts on the first case that holds,
        // one action per tick.
        poll->setInterval(20);
        QObject::connect(poll, &QTimer::timeout, &form, [&, poll] {
            // Nothing is done before the show is running.
            if (!show->showActive())
                return;
            // The help panel at the start of a show is closed as a person would.
            if (!show->helpPanel()->isHidden()) {
                if (!helpSaved && !screenshot.isEmpty())
                    helpSaved = saveScreenshot(form.grab(), helpFile);
                if (auto* close = show->helpPanel()->findChild<QPushButton*>(QStringLiteral("btnCloseHelp")))
                    if (!close->isHidden())
                        close->click();
                return;
            }
            // A show held at the title whose picture mode has left the title and whose sequencer
            // is idle is given a space, as a person would press to go on.
            if (show->holdAtTitle() && show->picMode() != tessaly::KvPicShow::PicModeTitle &&
                !show->sequencerRunning()) {
                forms::atTheTop(fundamentals.ApplicationName(), QStringLiteral("lumori-host/runSlideShow"), [&] {
                    qint16 space = 32;
                    show->KeyPress(space);
                });
                return;
            }
            // The first picture counts as shown when it is current, the title slide is no longer
            // shown and its slide text has been drawn.
            if (!firstSaved && show->currentPicId() == 1 && !show->titleSlideShown() &&
                !show->lastSlideText().isEmpty()) {
                firstSaved = true;
                if (!screenshot.isEmpty())
                    shotSaved = saveScreenshot(screen->screenImage(), screenshot);
                // The poll stops so nothing else is pressed; Esc follows 300 ms later from a timer
                // owned by the form.
                poll->stop();
                QTimer::singleShot(300, &form, [show, &fundamentals] {
                    forms::atTheTop(fundamentals.ApplicationName(), QStringLiteral("lumori-host/runSlideShow"), [&] {
                        qint16 esc = 27;
                        show->KeyDown(esc, 0);
                    });
                });
            }
        });
        poll->start();
    }
    // Started on the first turn of the event loop entered below.
    QTimer::singleShot(0, &form, [show] { show->Vantrel(); });
    if (automatic)
        QTimer::singleShot(60000, &runScope, [&] {
            std::fprintf(stderr, "lumori-host: the slide show did not end in time\n");
            exitCode = 1;
            app.quit();
        });
    app.exec();
    Q_UNUSED(main);
    if (!screenshot.isEmpty()) {
        // A requested screenshot decides the outcome: without it the run fails even when the show
        // ended.
        if (!shotSaved) {
            // The show ended before its first picture was on the screen (every picture
            // unavailable or unreadable), or the file could not be written.
            if (!firstSaved)
                std::fprintf(stderr, "lumori-host: the slide show showed no picture; %s was not written\n",
                             qPrintable(screenshot));
            return 1;
        }
        std::printf("lumori-host: slide show of %lld pictures; screen saved to %s%s\n",
                    static_cast<long long>(host.files().size()), qPrintable(screenshot),
                    qPrintable((midSaved ? QStringLiteral(" and ") + midFile : QString())
                               + (helpSaved ? QStringLiteral(" and ") + helpFile : QString())));
    }
    // A show that never raised SlideShowFinished ends with 1; otherwise exitCode, which only the
    // 60 s guard sets to 1.
    return host.finished ? exitCode : 1;
}

} // namespace lumorihost
