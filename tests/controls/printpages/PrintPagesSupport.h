#pragma once
// Shared pieces of the page machinery's tests: a printer surface that records its job
// operations and fails on command, a host that answers and records the events, and
// pictures written as other programs write them.

#include "controls/fundamentals/Global.h"
#include "controls/printing/PrintEngine.h"
#include "platform/automation/Error.h"
#include "platform/forms/DrawSurface.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"
#include "tests/common/Allowance.h"

#include <QImage>
#include <QMap>
#include <QProcess>
#include <QStringList>
#include <gtest/gtest.h>
#include <map>

namespace printtest {

// A printer stand-in over a picture (15 twips per pixel): records "newPage", "endDoc",
// "killDoc" and the start of each job, and raises 482 for the next N calls of an
// operation ("draw", "newPage", "endDoc").
class FakePrinter : public forms::PictureSurface {
public:
    explicit FakePrinter(QSize pixels = {816, 1056}, int stripX = 0, int stripY = 0)
        : PictureSurface(pixels), stripX_(stripX), stripY_(stripY)
    {
    }

    QStringList ops;
    std::map<QString, int> failures;
    int jobsStarted = 0;
    int pagesInJob = 0;
    QList<int> jobPages; // pages of each job ended with endDoc

    forms::DeviceMetrics metrics() const override
    {
        forms::DeviceMetrics m = PictureSurface::metrics();
        m.offsetX = stripX_;
        m.offsetY = stripY_;
        m.horzRes = m.physicalWidth - 2 * stripX_;
        m.vertRes = m.physicalHeight - 2 * stripY_;
        return m;
    }
    void newPage() override
    {
        fail("newPage");
        ops << "newPage";
        if (!inJob_)
            startJob();
        ++pagesInJob;
    }
    void endDoc() override
    {
        fail("endDoc");
        ops << "endDoc";
        if (inJob_)
            jobPages << pagesInJob;
        inJob_ = false;
        pagesInJob = 0;
    }
    void killDoc() override
    {
        ops << "killDoc";
        inJob_ = false;
        pagesInJob = 0;
    }

protected:
    void checkDrawing() override
    {
        fail("draw");
        if (!inJob_)
            startJob();
    }

private:
    void fail(const char* op)
    {
        auto it = failures.find(QString::fromLatin1(op));
        if (it != failures.end() && it->second > 0) {
            --it->second;
            ops << QStringLiteral("fail ") + op;
            automation::raise(482, "Printer", "Printer error: injected");
        }
    }
    void startJob()
    {
        inJob_ = true;
        ++jobsStarted;
        pagesInJob = 1;
        ops << "job";
    }
    bool inJob_ = false;
    int stripX_;
    int stripY_;
};

// A host answering from maps and recording every event.
struct Host : printmanager::PrintEvents {
    explicit Host(printmanager::PrintEngine& e) : engine(e) {}
    printmanager::PrintEngine& engine;
    QStringList log;
    QMap<qint32, QString> files;
    QMap<qint32, QString> texts;
    bool answerTitles = true;
    std::function<void(qint32)> afterFile;

    void GetFileDetails(qint32& Id, printmanager::PictureDetails& d) override
    {
        const qint32 id = Id;
        log << QStringLiteral("file %1").arg(id);
        if (files.contains(id))
            d.filename = files.value(id);
        Id = -1; // a host that writes to the id changes nothing
        if (afterFile)
            afterFile(id);
    }
    void RequireDescriptiveText(qint32 Id, printmanager::TextArrays&) override
    {
        log << QStringLiteral("text %1").arg(Id);
        engine.SetDescriptiveText(texts.value(Id));
    }
    void GetTitleInformation(const QString& t) override
    {
        log << QStringLiteral("title ") + t;
        if (answerTitles)
            engine.SetTitleText(QString(t).replace("{PS}", "Holiday").replace("{Lumori}", "Lumori 3.0"));
    }
    void PrintStart(bool toPrinter) override { log << QStringLiteral("start %1").arg(toPrinter); }
};

// A JPEG of one colour written by Qt (w x h pixels).
inline QString writeJpeg(const QString& path, int w, int h, const QColor& colour)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(path, "JPEG", 90));
    return path;
}

// Services answering message boxes from a queue, installed for the test's length.
struct ServicesScope {
    testsupport::RecordingServices services;
    ServicesScope() { tessaly::setLibraryFoundation(&services); }
    ~ServicesScope() { tessaly::setLibraryFoundation(nullptr); }
    QStringList prompts() const
    {
        QStringList out;
        for (const auto& c : services.callsTo("Msgbox"))
            out << c.args.value(0);
        return out;
    }
};

// Settings of a page with half-inch margins.
inline void halfInchMargins(printmanager::PrintEngine& e)
{
    for (auto& m : e.settings.margins)
        m = "0.5";
}

inline QString runTool(const QString& program, const QStringList& args)
{
    QProcess p;
    p.start(program, args);
    p.waitForFinished(testsupport::ChildProgramAllowanceMs);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace printtest
