// Metadata reading, side by side with Exiv2 itself and its command-line tool.
//
//   bench_metadata [--metadata-pictures DIR] [--metadata-count N] [--rounds R] [--no-peers]
//                  (other arguments are ignored)
//
// Generates N small JPEGs with the full EXIF, GPS and IPTC sample set once into DIR
// (kept between runs), reads them into the page cache, then per file:
// - lumori: EXIFhandler.GetExifObject, every ExifValue and ExifTimestamp, then
//   IPTChandler.GetIPTCObject, every IPTCValue and IPTCTimestamp;
// - bare Exiv2: ImageFactory::open and readMetadata;
// - exiv2 -pa: the command-line tool printing every value, over all files at once.
// Prints milliseconds per file (best of the rounds) and the ratios. Goal: lumori within
// 2x of the bare read. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "host/ExifSample.h"
#include "platform/imaging/ImageControl.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QGuiApplication>
#include <QProcess>
#include <QStandardPaths>

#include <cstdio>

namespace {

QStringList ensureSamples(const QString& dir, int count)
{
    QDir().mkpath(dir);
    QStringList files;
    int made = 0;
    for (int i = 0; i < count; ++i) {
        const QString path = dir + QStringLiteral("/meta%1.jpg").arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::exists(path)) {
            if (!lumorihost::writeSamplePicture(path, "JPG", i, 320))
                std::fprintf(stderr, "bench_metadata: could not write %s\n", qPrintable(path));
            ++made;
        }
        files << path;
    }
    if (made)
        std::printf("made %d sample pictures in %s\n", made, qPrintable(dir));
    return files;
}

double lumoriRound(const QStringList& files, long& values)
{
    bench::QuietServices services;
    grenlow::EXIFhandler exif;
    grenlow::IPTChandler iptc;
    exif.SetApplicationContext(&services);
    iptc.SetApplicationContext(&services);
    const QStringList exifKeys = exif.FieldNames(), iptcKeys = iptc.FieldNames();
    imaging::ImageControl control;
    values = 0;
    QElapsedTimer t;
    t.start();
    for (const QString& f : files) {
        exif.GetExifObject(control, f);
        for (const QString& k : exifKeys)
            values += exif.ExifValue(k).isNull() ? 0 : 1;
        (void)exif.ExifTimestamp();
        iptc.GetIPTCObject(control, f);
        for (const QString& k : iptcKeys)
            values += iptc.IPTCValue(k).isNull() ? 0 : 1;
        (void)iptc.IPTCTimestamp();
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double bareRound(const QStringList& files, long& datums)
{
    datums = 0;
    QElapsedTimer t;
    t.start();
    for (const QString& f : files) {
        try {
            Exiv2::Image::AutoPtr image = Exiv2::ImageFactory::open(std::string(QFile::encodeName(f).constData()));
            image->readMetadata();
            datums += long(image->exifData().count() + image->iptcData().count());
        } catch (...) {
        }
    }
    return double(t.nsecsElapsed()) / 1e6;
}

double toolRound(const QString& tool, const QStringList& files)
{
    QElapsedTimer t;
    t.start();
    for (qsizetype at = 0; at < files.size(); at += 200) {
        QProcess p;
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        p.start(tool, QStringList{QStringLiteral("-pa")} + files.mid(at, 200));
        p.waitForFinished(-1);
    }
    return double(t.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QGuiApplication app(argc, argv);
    Exiv2::LogMsg::setLevel(Exiv2::LogMsg::mute);
    QString dir = QDir::tempPath() + QStringLiteral("/lumori-bench-metadata");
    int count = 1000, rounds = 3;
    bool peers = true;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--metadata-pictures") && i + 1 < args.size())
            dir = args[++i];
        else if (args[i] == QLatin1String("--metadata-count") && i + 1 < args.size())
            count = args[++i].toInt();
        else if (args[i] == QLatin1String("--rounds") && i + 1 < args.size())
            rounds = qMax(1, args[++i].toInt());
        else if (args[i] == QLatin1String("--no-peers"))
            peers = false;
    }
    const QStringList files = ensureSamples(dir, count);
    bench::readAll(files);

    double lumori = 1e300, bare = 1e300, tool = 1e300;
    long values = 0, datums = 0;
    for (int r = 0; r < rounds; ++r) {
        lumori = std::min(lumori, lumoriRound(files, values));
        bare = std::min(bare, bareRound(files, datums));
    }
    const QString exiv2 = QStandardPaths::findExecutable(QStringLiteral("exiv2"));
    if (peers && !exiv2.isEmpty())
        for (int r = 0; r < rounds; ++r)
            tool = std::min(tool, toolRound(exiv2, files));

    const double n = double(files.size());
    std::printf("metadata: %d JPEGs with EXIF, GPS and IPTC (%ld values served, %ld Exiv2 datums per round)\n",
                int(files.size()), values, datums);
    std::printf("  lumori (GetExifObject + GetIPTCObject + every value)  %8.3f ms/file\n", lumori / n);
    std::printf("  bare Exiv2 open + readMetadata                         %8.3f ms/file\n", bare / n);
    if (tool < 1e300)
        std::printf("  exiv2 -pa                                              %8.3f ms/file\n", tool / n);
    else
        std::printf("  exiv2 -pa                                              (not installed)\n");
    std::printf("  ratio lumori / bare Exiv2: %.2f (goal: 2.00 or less)\n", lumori / bare);
    if (tool < 1e300)
        std::printf("  ratio lumori / exiv2 -pa:  %.2f\n", lumori / tool);
    return 0;
}
