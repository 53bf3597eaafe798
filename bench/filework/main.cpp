// Copy and move of many pictures through the grid's CopyMoveFiles, beside cp and mv.
//
//   bench_filework [--count N] [--dir FOLDER] [--rounds R]
//                  (N 500 and R 5 unless given; FOLDER: a temporary folder)
//
// N generated JPEGs of about 3 MB each are pasted (copied) into another folder of the
// same volume through CopyMoveFiles, side by side with "cp -t" of the same files; then
// the two sets of copies are moved within the volume, one through CopyMoveFiles, the
// other by "mv -t". The two sides take turns in every round and the round's first
// side changes from round to round; every step starts after a sync, so that none pays
// for the write-back of another, a copy's time includes the sync that writes its own
// copies out, and the copies of a round are removed (and synced) before the next. Goals: copy within 1.5 times cp, move within 1.3 times mv. Prints
// the medians and ranges of the times and of the rounds' ratios; nothing passes or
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

void syncAll() { runTool(QStringLiteral("sync"), {}); }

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
    int rounds = 5;
    QString base;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--count") == 0 && i + 1 < argc)
            count = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--rounds") == 0 && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--dir") == 0 && i + 1 < argc)
            base = QString::fromLocal8Bit(argv[++i]);
    }
    QApplication app(argc, argv);
    bench::printMachine("bench_filework");
    QTemporaryDir temp(base.isEmpty() ? QDir::tempPath() + QStringLiteral("/bench-filework-XXXXXX")
                                      : base + QStringLiteral("/bench-filework-XXXXXX"));
    if (!temp.isValid()) {
        std::fprintf(stderr, "no temporary folder\n");
        return 1;
    }
    const QString src = temp.filePath(QStringLiteral("src"));
    QDir().mkpath(src);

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
    std::printf("%d files of %.1f MB in %s, %d rounds\n", count, jpeg.size() / 1e6, qPrintable(temp.path()), rounds);

    bench::QuietServices services;
    tessaly::KvTNContainer grid;
    NoHost host;
    grid.setEvents(&host);
    grid.SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));

    const QStringList sources = filesIn(src);
    bench::readAll(sources);
    bench::RatioOfRounds copy, move;
    bool copied = true, moved = true;
    for (int r = 0; r < rounds; ++r) {
        const QString round = temp.filePath(QStringLiteral("round%1").arg(r));
        const QString cpDest = round + QStringLiteral("/cp"), ourCopy = round + QStringLiteral("/copy");
        const QString mvDest = round + QStringLiteral("/mv"), ourMove = round + QStringLiteral("/move");
        for (const QString& d : {cpDest, ourCopy, mvDest, ourMove})
            QDir().mkpath(d);
        const bool oursFirst = r % 2 == 1;

        // Copy: both sides read the sources from the page cache, and each pays for
        // writing its own copies out (the sync after it), not for the other's.
        double cpMs = 0, copyMs = 0;
        auto peerCopy = [&] {
            syncAll();
            QElapsedTimer t;
            t.start();
            runTool(QStringLiteral("cp"), QStringList{QStringLiteral("-t"), cpDest} + sources);
            syncAll();
            cpMs = t.nsecsElapsed() / 1e6;
        };
        auto ownCopy = [&] {
            syncAll();
            QElapsedTimer t;
            t.start();
            QStringList list = sources;
            copied = grid.CopyMoveFiles(list, ourCopy, false) && copied;
            syncAll();
            copyMs = t.nsecsElapsed() / 1e6;
        };
        if (oursFirst) {
            ownCopy();
            peerCopy();
        } else {
            peerCopy();
            ownCopy();
        }
        copy.add(copyMs, cpMs);

        // Move: cp's copies by mv, the grid's own copies by CopyMoveFiles.
        double mvMs = 0, moveMs = 0;
        auto peerMove = [&] {
            const QStringList list = filesIn(cpDest);
            syncAll();
            mvMs = runTool(QStringLiteral("mv"), QStringList{QStringLiteral("-t"), mvDest} + list);
        };
        auto ownMove = [&] {
            QStringList list = filesIn(ourCopy);
            syncAll();
            QElapsedTimer t;
            t.start();
            moved = grid.CopyMoveFiles(list, ourMove, true) && moved;
            moveMs = t.nsecsElapsed() / 1e6;
        };
        if (oursFirst) {
            ownMove();
            peerMove();
        } else {
            peerMove();
            ownMove();
        }
        move.add(moveMs, mvMs);
        if (filesIn(ourMove).size() != count || filesIn(mvDest).size() != count)
            moved = false;
        QDir(round).removeRecursively();
        syncAll();
    }

    std::printf("copy: cp %s ms, CopyMoveFiles %s ms%s, %s (goal 1.5)\n", copy.b.text(0).c_str(),
                copy.a.text(0).c_str(), copied ? "" : " (failed)", copy.text().c_str());
    std::printf("move: mv %s ms, CopyMoveFiles %s ms%s, %s (goal 1.3)\n", move.b.text(1).c_str(),
                move.a.text(1).c_str(), moved ? "" : " (failed)", move.text().c_str());
    std::printf("  (times: median (range) of the rounds)\n");
    grid.setEvents(nullptr);
    return 0;
}
