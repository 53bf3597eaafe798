/*
 * A gtest fixture for the slide show. SetUp resets the cursor counter and points the show's
 * elapsed clock at the fixture's `now`. It then builds a KvPicShow on the form with the recording
 * host as its listener and writes default "SS" values into `ctx`. Those values reach the show only
 * when `ctxSSSettings` reads them, and `pictures()` does that before it hands over the id list. A
 * test that calls `set` after `pictures()` must call `ctxSSSettings` again. TearDown clears the
 * clock.
 */
#pragma once
// A slide show on a form, its application-services object recording, a host that
// answers the picture feed from real picture files and records every event, a test
// clock and timers run at once.

#include "controls/fundamentals/Global.h"
#include "controls/modules/TimeRoutines.h"
#include "controls/slideshow/KvPicShow.h"
#include "controls/slideshow/ShowView.h"
#include "foundation/context/ContextCls.h"
#include "platform/forms/PointerCounter.h"
#include "platform/settings/Settings.h"
#include "platform/system/ScreenSaver.h"
#include "tests/common/TestSupport.h"
#include "tests/common/WidgetTestSupport.h"

#include <QDir>
#include <QImage>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>

namespace slideshowtest {

// Each callback appends one line, with its numeric arguments, to `events` and answers from the
// maps below. An id that is missing from a map leaves the show's out-parameter as it was passed
// in.
class RecordingShowHost : public tessaly::KvPicShowEvents {
public:
    QStringList events;
    std::map<qint32, QString> files;     // id -> path
    std::map<qint32, QString> texts;     // id -> descriptive text
    std::map<qint32, QString> subtitles; // posn -> subtitle
    std::map<qint32, QString> notes;     // id -> pop-up note
    QString title = QStringLiteral("My Show");
    // Called last in GetFileDetails, after the file name and note are filled in, so a test can act
    // in the middle of the feed for a given id.
    std::function<void(qint32 id)> duringDetails;
    // Copied into eMsg by SetFlagged and SetQualityRating; both are empty unless a test sets them.
    QString flagAnswer, ratingAnswer;

    // Only the file name and the pop-up note (with its fixed position 3) are written. Rotation,
    // serial number, volume label and crop fields come back unchanged.
    void GetFileDetails(qint32& Id, QString& filename, qint32& rotation, qint32& sn, QString& volLab, qint32& srcTop,
                        qint32& srcLeft, qint32& srcHeight, qint32& srcWidth, QString& PopUpNote,
                        qint32& PopupPosition) override
    {
        events << QStringLiteral("GetFileDetails %1").arg(Id);
        // `count` is checked before `operator[]` so that a lookup never inserts an empty entry
        // into the map.
        if (files.count(Id))
            filename = files[Id];
        if (notes.count(Id)) {
            PopUpNote = notes[Id];
            PopupPosition = 3;
        }
        if (duringDetails)
            duringDetails(Id);
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        events << QStringLiteral("GetDescriptiveText %1").arg(Id);
        if (texts.count(Id))
            displayInfo = texts[Id];
    }
    void GetTitleInformation(QString& TitleDetails) override
    {
        // The incoming value is logged before it is overwritten, so the log shows what the show
        // passed in.
        events << QStringLiteral("GetTitleInformation ") + TitleDetails;
        TitleDetails = title;
    }
    void GetSubTitle(qint32& posn, QString& SubTitleInfo) override
    {
        events << QStringLiteral("GetSubTitle %1").arg(posn);
        // Keyed by the position the show asks for, not by picture id.
        if (subtitles.count(posn))
            SubTitleInfo = subtitles[posn];
    }
    void UpdateAlbumDetails(qint32& PicId) override { events << QStringLiteral("UpdateAlbumDetails %1").arg(PicId); }
    void SetQualityRating(qint32& PicId, qint32& QualitySetting, QString& eMsg) override
    {
        events << QStringLiteral("SetQualityRating %1 %2").arg(PicId).arg(QualitySetting);
        eMsg = ratingAnswer;
    }
    void SetFlagged(qint32& PicId, QString& eMsg) override
    {
        events << QStringLiteral("SetFlagged %1").arg(PicId);
        eMsg = flagAnswer;
    }
    void SlideShowFinished() override { events << QStringLiteral("SlideShowFinished"); }
    void SaveSlideShow(qint32& nextPic, automation::IdList& images) override
    {
        // Only the number of ids is logged, not the ids themselves.
        events << QStringLiteral("SaveSlideShow %1 %2").arg(nextPic).arg(images.ids.size());
    }
    void Show() override { events << QStringLiteral("Show"); }

    // The events whose text starts with prefix.
    QStringList only(const QString& prefix) const
    {
        QStringList out;
        for (const QString& e : events)
            if (e.startsWith(prefix))
                out << e;
        return out;
    }
};

class SlideShowTest : public ::testing::Test {
protected:
    testsupport::RecordingServices services;
    QWidget form;
    tessaly::KvPicShow* show = nullptr;
    grenlow::ContextCls ctx;
    RecordingShowHost host;
    QString dir;
    double now = 1000.0;

    void SetUp() override
    {
        forms::resetCursorCounter();
        // The lambda captures `this`. TearDown installs an empty clock so nothing calls into a
        // destroyed fixture.
        tessaly::setElapsedClock([this] { return now; });
        services.windowsScheme = false;
        services.edgeColor = 0x00C8A078;
        services.contrastColor = 0x00F8F0E8;
        // With ShowHelp set to "No" the help panel is not shown at start. A test that wants it
        // saves "Yes" before `pictures()`.
        settings::saveSetting(services.applicationName, QStringLiteral("PictureShow"), QStringLiteral("ShowHelp"),
                              QStringLiteral("No"));
        dir = testsupport::makeFolder(QStringLiteral("show"));
        // Parented to `form`, which deletes the show with its other children.
        show = new tessaly::KvPicShow(&form);
        show->setEventListener(&host);
        show->SetContext(&services, 0, 0, services.applicationName);
        set("PicTime", "6");
        set("ShowText", "True");
        set("TextPerTime", "60");
        set("Transition", "None");
        set("AdjTrans", "100");
        set("PanPanoramas", "Display then Pan");
        set("PanAspectRatio", "2");
        set("MaxMagnification", "1000");
        // Runs before any picture is fed, on the values already set.
        show->Resize();
    }
    void TearDown() override { tessaly::setElapsedClock({}); }

    void set(const char* id, const char* value)
    {
        // Stores the value only; the show sees it at the next `ctxSSSettings`.
        ctx.Value(QStringLiteral("SS"), QString::fromLatin1(id), QString::fromLatin1(value));
    }
    // The settings, then n pictures with ids 1..n (solid JPEGs), zero-based.
    void pictures(int n, QSize size = QSize(160, 120))
    {
        show->ctxSSSettings(&ctx);
        automation::IdList ids;
        for (int i = 1; i <= n; ++i) {
            QImage img(size, QImage::Format_RGB32);
            // Hue 40 × i, so pictures 1 to 9 get distinct colours; picture 9 has hue 0.
            img.fill(QColor::fromHsv((i * 40) % 360, 200, 200));
            const QString path = dir + QStringLiteral("/pic%1.jpg").arg(i);
            img.save(path, "JPG");
            // Each picture's path and text are registered with the host so GetFileDetails and
            // GetDescriptiveText can answer for ids 1..n.
            host.files[i] = path;
            host.texts[i] = QStringLiteral("picture %1").arg(i);
            ids.ids << i;
        }
        show->ImageArray(ids);
    }
    QTimer* timer(const char* name) { return show->findChild<QTimer*>(QLatin1String(name)); }
    bool tick(const char* name) { return testsupport::fire(timer(name)); }
    // Runs the slide timer's ticks until the show stands still (at most n).
    int runTicks(int n)
    {
        int ticks = 0;
        // `||` short-circuits, so at most one timer fires per tick, with tmrPics tried first. The
        // loop ends when none of the three fires or n ticks have run.
        while (ticks < n && (tick("tmrPics") || tick("tmrText") || tick("tmrEndPictureShow")))
            ++ticks;
        return ticks;
    }
    QStringList prompts() const
    {
        QStringList out;
        // The first argument of each Msgbox call, in call order.
        for (const auto& c : services.callsTo(QStringLiteral("Msgbox")))
            out << c.args.value(0);
        return out;
    }
};

} // namespace slideshowtest
