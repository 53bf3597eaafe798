// Copy and move of many pictures through the grid's CopyMoveFiles, beside cp and mv.
//
//   bench_filework [--count N] [--dir FOLDER]   (N 500 unless given; FOLDER: a temporary folder)
//
// N generated JPEGs of about 3 MB each are pasted (copied) into another folder of the
// same volume through CopyMoveFiles, side by side with "cp -t" of the same files; then
// the copies are moved within the volume through CopyMoveFiles beside "mv -t".
// cp runs first, so both find the files in the page cache; each step starts after a
// sync, so that none pays for the write-back of another. Goals: copy within 1.5
// times cp, move within 2 times mv. Prints the times and the ratios; nothing passes or
// fails.

#include "bench/common/BenchSupport.h"
#include "controls/fundamentals/Global.h"
#include "controls/thumbgrid/grid/KvTNContainer.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>

namespace {

class NoHost : public tessaly::KvTNContainerEvents {};

double runTool(const QString& program, const QStringList& args)
{
    QElapsedTimer t;
    t.start();
    QProcess p;
    p.start(program, args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::fprintf(stderr, "%s failed: %s\n", qPrintable(program), p.readAllStandardError().constData());
    return t.nsecsElapsed() / 1e6;
}

QStringList filesIn(const QString& folder)
{
    QStringList out;
    for (const QString& n : QDir(folder).entryList(QDir::Files, QDir::Name))
        out.append(folder + u'/' + n);
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    int count = 500;
    QString base;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::atoi(argv[++i]);
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            base = QString::fromLocal8Bit(argv[++i]);
    }
    QApplication app(argc, argv);
    QTemporaryDir temp(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-filework-XXXXXX")
                                      : base + QStringLiteral("/bench-filework-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString src = temp.filePath(QStringLiteral("src"));
    const QString cpDest = temp.filePath(QStringLiteral("cp"));
    const QString ourCopy = temp.filePath(QStringLiteral("copy"));
    const QString mvDest = temp.filePath(QStringLiteral("mv"));
    const QString ourMove = temp.filePath(QStringLiteral("move"));
    for (const QString& d : {src, cpDest, ourCopy, mvDest, ourMove})
        QDir().mkpath(d);

    // One noisy JPEG of about 3 MB, written N times with a different comment each.
    QImage noise(2000, 1500, QImage::Format_RGB32);
    auto* rng = QRandomGenerator::global();
    for (int y = 0; y < noise.height(); ++y) {
        auto* line = reinterpret_cast<quint32*>(noise.scanLine(y));
        for (int x = 0; x < noise.width(); ++x)
            line[x] = 0xFF000000u | (rng->generate() & 0x00FFFFFFu);
    }
    QByteArray jpeg;
    QBuffer buf(&jpeg);
    buf.open(QIODevice::WriteOnly);
    noise.save(&buf, "JPG", 92);
    for (int i = 0; i < count; ++i) {
        QFile f(QStringLiteral("%1/photo-%2.jpg").arg(src).arg(i, 4, 10, QLatin1Char('0')));
        f.open(QIODevice::WriteOnly);
        f.write(jpeg);
        f.write(QByteArray::number(i));
    }
    std::printf("%d files of %.1f MB in %s\n", count, jpeg.size() / 1e6, qPrintable(temp.path()));

    bench::QuietServices services;
    tessaly::KvTNContainer grid;
    NoHost host;
    grid.setEvents(&host);
    grid.SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));

    const QStringList sources = filesIn(src);
    // Every step starts with no dirty pages of an earlier one left to write back.
    runTool(QStringLiteral("sync"), {});
    const double cpMs = runTool(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), cpDest} + sources);
    runTool(QStringLiteral("sync"), {});
    QElapsedTimer t;
    t.start();
    QStringList list = sources;
    const bool copied = grid.CopyMoveFiles(list, ourCopy, false);
    const double copyMs = t.nsecsElapsed() / 1e6;

    runTool(QStringLiteral("sync"), {});
    const double mvMs = runTool(QStringLiteral("mv"), QStringList{QStringLiteral("-t"), mvDest} + filesIn(cpDest));
    list = filesIn(ourCopy);
    runTool(QStringLiteral("sync"), {});
    t.restart();
    const bool moved = grid.CopyMoveFiles(list, ourMove, true);
    const double moveMs = t.nsecsElapsed() / 1e6;

    std::printf("copy: cp %.0f ms, CopyMoveFiles %.0f ms%s, ratio %.2f (goal 1.5)\n", cpMs, copyMs,
                copied ? "" : " (failed)", copyMs / cpMs);
    std::printf("move: mv %.0f ms, CopyMoveFiles %.0f ms%s, ratio %.2f (goal 2)\n", mvMs, moveMs,
                moved ? "" : " (failed)", moveMs / mvMs);
    grid.setEvents(nullptr);
    return 0;
}
