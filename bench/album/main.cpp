// Entering one picture into an album of 10, 10,000 and 100,000 pictures.
//
//   bench_album [Google Benchmark options]   (other arguments are ignored)
//
// Each album is made once in a scratch folder: the album's tables, one picture
// entered the way lumori-host --info enters it (which adds the host's EXIF and IPTC
// columns), then copies of that picture's rows (Pictures, Keywords, EXIF_Comments,
// IPTC_Comments) up to the album's size. Measured: one whole --info run into the album
// (lumori-host's own routine, in this process): open the album, read and extend the
// custom columns, enter a small JPEG with the full EXIF and IPTC sample set in one
// transaction, and build the file, album and sample texts. Each run adds its picture,
// so an album grows by the runs made. The cost should not depend on the album's size
// (goal: 10,000 and 100,000 within 1.2x of 10). Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "host/ExifSample.h"
#include "host/InfoHost.h"
#include "platform/database/Internal.h"
#include "platform/database/TestAlbum.h"

#include <QApplication>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <map>

#include <fcntl.h>
#include <unistd.h>

namespace {

bench::QuietServices services;
QTemporaryDir* scratch = nullptr;
QString picture;
std::map<long, QString> albums;

// Runs --info into the album with its report to standard output left out.
int infoRun(const QString& album)
{
    std::fflush(stdout);
    const int saved = dup(1);
    const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
    dup2(null, 1);
    close(null);
    const int rc = lumorihost::runInfo(services, picture, album, QString());
    std::fflush(stdout);
    dup2(saved, 1);
    close(saved);
    return rc;
}

// Copies every row of picture 1 in the table to the pictures 2 to count.
void copyRows(QSqlQuery& q, const QString& table, int count)
{
    QStringList columns, values;
    q.exec(QStringLiteral("PRAGMA table_info(") + table + u')');
    while (q.next()) {
        const QString c = q.value(1).toString();
        columns << u'"' + c + u'"';
        values << (c.compare(QLatin1String("PicId"), Qt::CaseInsensitive) == 0 ? QStringLiteral("n.i") : u'"' + c + u'"');
    }
    const QString sql = QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 2 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                                       "INSERT INTO %2 (%3) SELECT %4 FROM n, %2 WHERE %2.PicId = 1")
                            .arg(count)
                            .arg(table, columns.join(u','), values.join(u','));
    if (!q.exec(sql))
        std::fprintf(stderr, "bench_album: %s\n", qPrintable(q.lastError().text()));
}

QString albumOf(long size)
{
    if (albums.count(size))
        return albums[size];
    const QString path = scratch->path() + QStringLiteral("/album-%1.mdb").arg(size);
    {
        database::Connection c = database::createTestAlbum(path, {});
        c.Close();
    }
    if (infoRun(path) != 0)
        std::fprintf(stderr, "bench_album: the first picture could not be entered\n");
    {
        database::Connection c;
        c.Open(database::albumConnectionString(path));
        QSqlQuery q(c.data()->db());
        q.exec(QStringLiteral("BEGIN"));
        for (const char* table : {"Pictures", "Keywords", "EXIF_Comments", "IPTC_Comments"})
            copyRows(q, QString::fromLatin1(table), int(size));
        q.exec(QStringLiteral("COMMIT"));
        QStringList counts;
        for (const char* table : {"Pictures", "Keywords", "EXIF_Comments", "IPTC_Comments"}) {
            q.exec(QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
            counts << QString::fromLatin1(table) + u' ' + (q.next() ? q.value(0).toString() : QStringLiteral("?"));
        }
        std::fprintf(stderr, "album of %ld: %s rows\n", size, qPrintable(counts.join(QStringLiteral(", "))));
        c.Close();
    }
    return albums[size] = path;
}

void BM_EnterOnePicture(benchmark::State& state)
{
    const QString album = albumOf(state.range(0));
    for (auto _ : state)
        if (infoRun(album) != 0)
            state.SkipWithError("the --info run failed");
}
BENCHMARK(BM_EnterOnePicture)->Arg(10)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Keeps each album's figure for the table at the end.
class TableReporter : public benchmark::ConsoleReporter {
public:
    std::map<long, double> figures;
    void ReportRuns(const std::vector<Run>& runs) override
    {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& r : runs) {
            // "BM_EnterOnePicture/10000/real_time", or with the aggregate's name after it.
            const std::string name = r.benchmark_name();
            if (r.run_type == Run::RT_Aggregate && r.aggregate_name != "median")
                continue;
            figures[std::atol(name.c_str() + name.find('/') + 1)] = r.GetAdjustedRealTime();
        }
    }
};

} // namespace

int main(int argc, char** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    QApplication app(argc, argv);
    bench::printMachine("bench_album");
    QTemporaryDir dir;
    bench::usePrivateFolders(dir);
    scratch = &dir;
    picture = dir.path() + QStringLiteral("/sample.jpg");
    if (!lumorihost::writeSamplePicture(picture)) {
        std::fprintf(stderr, "bench_album: the sample picture could not be written\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    TableReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    std::printf("\nOne picture entered (lumori-host --info), milliseconds per run (real time):\n");
    std::printf("%-16s %12s %12s %12s\n", "album", "10", "10,000", "100,000");
    const double base = reporter.figures.count(10) ? reporter.figures[10] : 0;
    std::printf("%-16s", "time");
    for (long n : {10L, 10000L, 100000L})
        std::printf(" %12.1f", reporter.figures.count(n) ? reporter.figures[n] : 0.0);
    std::printf("\n%-16s", "against 10");
    for (long n : {10L, 10000L, 100000L})
        std::printf(" %11.2fx", base > 0 && reporter.figures.count(n) ? reporter.figures[n] / base : 0.0);
    std::printf("\n");
    return 0;
}
