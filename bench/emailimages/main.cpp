// Picture e-mailing throughput: EmailImages preparing generated 12-megapixel JPEGs at
// "1024 x 768" with both text blocks (the host answering at once, a recording composer
// as the mail program), beside ImageMagick's convert doing the same resize and encode
// per picture, told with -define jpeg:size= to decode at the size EmailImages' JPEG
// reader decodes at (1/2 by DCT scaling, 2000 x 1500; both sizes are printed, convert's
// as convert reports it), one core each (MAGICK_THREAD_LIMIT=1; Qt's own image threads
// are off here). The sides take turns round by round, the first one changing from round
// to round (R rounds, 5 unless given); the ratios are of CPU time (user and system),
// round by round. JPEG and PNG are compared apart: a PNG's time is mostly its
// encoder's (deflate), and the time Qt's PNG encoder takes for EmailImages' own copies
// is printed beside it, so the PNG ratio compares mostly the two PNG encoders.
//
// Quality: the first Q pictures (default 8) prepared as PNG without text blocks, and
// convert's PNG copies, against a reference reduced from the full-size decode with an
// exact Lanczos kernel (bench/common/Quality.h), in dB.
//
//   bench_emailimages [--pictures DIR] [--count N] [--rounds R] [--quality-count Q] [--no-peers]
//
// Goal: JPEG 85 in at most half the CPU time of convert, PNG no slower than convert.
// Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "bench/common/Quality.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/emailimages/EmailImages.h"
#include "platform/imaging/ImageControl.h"
#include "platform/automation/Object.h"
#include "platform/mail/Clients.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <cstdio>

namespace {

// The quiet services, with the shared objects (the text formatter) made by ProgID.
class Services : public bench::QuietServices {
public:
    QString lastMessage;
    qint16 Msgbox(const QString& prompt, qint16, const QString&, const QString&, qint32) override
    {
        lastMessage = prompt;
        return answer;
    }
    bool getObject(automation::ObjectPtr& obj, const QString& objName, QString& eMsg) override
    {
        try {
            if (!cache_)
                cache_ = automation::createObject(objName);
            obj = cache_;
            return true;
        } catch (...) {
            eMsg = QStringLiteral("cannot create ") + objName;
            return false;
        }
    }

private:
    automation::ObjectPtr cache_;
};

struct Feed : ombrell::EmailImagesEvents {
    QStringList files;
    void GetFileDetails(qint32& Id, QString& filename, qint32&, qint32&, QString&, qint32&, qint32&, qint32&, qint32&,
                        QString&, qint32&) override
    {
        filename = files.value(Id);
    }
    void GetDescriptiveText(qint32 Id, QList<bool>&, QStringList&, QStringList&, QStringList&,
                            QString& displayInfo) override
    {
        displayInfo = QStringLiteral("Picture %1 of the trip, taken at the lake in the morning").arg(Id + 1);
    }
};

void row(const char* name, int n, const bench::Spread& cpu)
{
    std::printf("  %-44s cpu %s s  %6.2f/s per core\n", name, cpu.text().c_str(), n / cpu.median());
}

} // namespace

int main(int argc, char** argv)
{
    QString pictures;
    int count = 50;
    int rounds = 5;
    int qualityCount = 8;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--pictures") { pictures = v; ++i; }
        else if (a == "--count") { count = v.toInt(); ++i; }
        else if (a == "--rounds") { rounds = std::max(1, v.toInt()); ++i; }
        else if (a == "--quality-count") { qualityCount = std::max(0, v.toInt()); ++i; }
        else if (a == "--no-peers") { peers = false; }
    }
    if (pictures.isEmpty())
        pictures = QDir::currentPath() + QStringLiteral("/bench-pictures");
    pictures = QDir(pictures).absolutePath(); // the host hands full paths

    QTemporaryDir scratch(QDir::tempPath() + QStringLiteral("/lumori-bench-XXXXXX"));
    bench::usePrivateFolders(scratch);
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.path() + "/data"));
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // A recording composer stands for the user's mail program.
    const QString bin = scratch.path() + QStringLiteral("/bin");
    QDir().mkpath(bin);
    {
        QFile f(bin + QStringLiteral("/xdg-email"));
        f.open(QIODevice::WriteOnly);
        f.write("#!/bin/sh\nprintf '%s\\n' \"$@\" > \"$(dirname \"$0\")/xdg-email.args\"\nexit 0\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    qputenv("PATH", QFile::encodeName(bin) + ":" + qgetenv("PATH"));
    QApplication app(argc, argv);
    bench::printMachine("bench_emailimages");
    QThreadPool::globalInstance()->setMaxThreadCount(1); // one core, as the peers
    mail::ClientTable table;
    table.clients = {mail::Client{QStringLiteral("Recording composer"), mail::Transport::Composer, {}}};
    table.defaultName = table.clients[0].name;
    mail::setClientTableForTests(table);

    const QStringList files = bench::ensurePictures(pictures, count, {QStringLiteral("photo"), 3, 90, false});
    bench::readAll(files);
    const int n = int(files.size());
    std::printf("\npicture e-mailing: %d JPEGs of 4000 x 3000 at \"1024 x 768\" with both text blocks\n", n);

    Services services;
    Feed feed;
    feed.files = files;
    grenlow::ContextCls ctx;
    ctx.SetApplicationContext(&services);
    ctx.Save(scratch.path() + QStringLiteral("/email.kvx"));
    QWidget form;
    auto* control = new ombrell::EmailImages(&form);
    control->setObjectName(QStringLiteral("emailimages1"));
    control->setEvents(&feed);
    control->UserContext(&ctx);
    control->MailClient(QStringLiteral("Recording composer"));
    control->SetContext(&services, 0, 0, QStringLiteral("LumoriBench"));
    QList<qint32> ids;
    for (int i = 0; i < n; ++i)
        ids << i;
    control->ids(ids);
    control->cmbImageSize->setCurrentText(QStringLiteral("1024 x 768"));
    control->txtSource->setText(QStringLiteral("Sent by Sam & Kim"));

    // The work areas lie beside the pictures, on a real volume (not a pseudo file system).
    const QString out = QFileInfo(pictures).absolutePath() + QStringLiteral("/emailimages-out");
    qsizetype expected = n;
    auto ours = [&](bool jpeg, const QString& name) {
        const QString area = out + u'/' + name;
        QDir(area).removeRecursively();
        QDir().mkpath(area);
        control->txtEmailWorkArea->setText(area);
        control->optImageFormat[jpeg ? 1 : 0]->setChecked(true);
        if (jpeg)
            control->cmbJpegQual->setCurrentText(QStringLiteral("85"));
        bench::Times t;
        const double c0 = bench::cpuSeconds(), w0 = bench::wallSeconds();
        control->btnEmail_Click();
        t.wall = bench::wallSeconds() - w0;
        t.cpu = bench::cpuSeconds() - c0;
        if (control->preparedFiles().size() != expected || services.errors)
            std::printf("  (only %lld of %lld copies were made, %d errors; last message: %s)\n",
                        static_cast<long long>(control->preparedFiles().size()), static_cast<long long>(expected),
                        services.errors, qPrintable(services.lastMessage));
        return t;
    };

    const QString convert = bench::findProgram({QStringLiteral("convert-im6.q16"), QStringLiteral("convert")});
    if (peers && convert.isEmpty()) {
        std::printf("  convert not installed (ImageMagick)\n");
        peers = false;
    }
    // Both sides decode at the size EmailImages' JPEG reader takes for the box (the
    // pictures are all of one size).
    const QSize ourDecode = imaging::jpegDecodeSize(QImageReader(files.first()).size(), QSize(1024, 768));
    const QStringList sameSize = bench::convertReadsAt(ourDecode);
    if (peers) {
        const QSize theirs = bench::convertReadSize(convert, files.first(), sameSize);
        std::printf("decoded at: EmailImages %d x %d, convert %s %d x %d\n", ourDecode.width(), ourDecode.height(),
                    qPrintable(sameSize.join(u' ')), theirs.width(), theirs.height());
    }
    auto peer = [&](bool jpeg, const QStringList& which, const QString& name, bench::Times& t) {
        const QString area = out + u'/' + name;
        QDir(area).removeRecursively();
        QDir().mkpath(area);
        bool ok = true;
        for (int i = 0; i < which.size() && ok; ++i) {
            QStringList args = QStringList{convert} + sameSize +
                               QStringList{which[i], QStringLiteral("-resize"), QStringLiteral("1024x768")};
            if (jpeg)
                args << QStringLiteral("-quality") << QStringLiteral("85");
            args << area + u'/' + QFileInfo(which[i]).completeBaseName() + (jpeg ? ".jpg" : ".png");
            ok = bench::runProgram(args, t, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
        }
        return ok;
    };

    for (const bool jpeg : {true, false}) {
        std::printf("\n%s, %d rounds (CPU seconds, median (range))\n", jpeg ? "JPEG 85" : "PNG", rounds);
        bench::RatioOfRounds ratio;
        bench::Spread mine;
        for (int r = 0; r < rounds; ++r) {
            bench::Times t, p;
            for (int k = 0; k < 2; ++k) {
                if ((k + r) % 2 == 0)
                    t = ours(jpeg, jpeg ? QStringLiteral("jpeg") : QStringLiteral("png"));
                else if (peers && !peer(jpeg, files, jpeg ? QStringLiteral("peer-jpeg") : QStringLiteral("peer-png"), p))
                    std::printf("  convert failed\n");
            }
            mine.add(t.cpu);
            if (peers)
                ratio.add(t.cpu, p.cpu);
        }
        row("EmailImages Send (prepare, save, hand over)", n, mine);
        if (!peers)
            continue;
        row(qPrintable(QStringLiteral("convert %1 -resize").arg(sameSize.join(u' '))), n, ratio.b);
        std::printf("  CPU time, EmailImages / convert: %s  (goal: at most %s)\n", ratio.text().c_str(),
                    jpeg ? "0.5" : "1");
        if (!jpeg) {
            // Qt's PNG encoder alone, on EmailImages' own copies (CPU ms each).
            bench::Spread encodeMs;
            const QStringList copies = control->preparedFiles();
            for (int i = 0; i < copies.size() && i < 8; ++i) {
                const QImage picture(copies[i]);
                QByteArray bytes;
                QBuffer buffer(&bytes);
                buffer.open(QIODevice::WriteOnly);
                const double c0 = bench::cpuSeconds();
                QImageWriter(&buffer, "png").write(picture);
                encodeMs.add((bench::cpuSeconds() - c0) * 1000);
            }
            std::printf("  PNG: Qt's PNG encoder (deflate) alone takes %s ms of EmailImages' %.0f ms per picture:\n"
                        "  this ratio compares mostly the two PNG encoders\n",
                        encodeMs.text(0).c_str(), mine.median() * 1000 / double(n));
        }
    }

    if (qualityCount > 0) {
        // The copies alone: no text block drawn over the picture.
        const int q = std::min(qualityCount, n);
        QList<qint32> first;
        for (int i = 0; i < q; ++i)
            first << i;
        control->ids(first);
        expected = q;
        control->optDescription[1]->setChecked(true);
        control->txtSource->setText(QString());
        ours(false, QStringLiteral("quality"));
        const QStringList prepared = control->preparedFiles();
        const QString references = pictures + QStringLiteral("/reference");
        bench::Spread mineDb, peerDb;
        bench::Times unused;
        const bool peerOk = peers && peer(false, files.mid(0, q), QStringLiteral("peer-quality"), unused);
        for (int i = 0; i < q; ++i) {
            const QImage ref = bench::lanczosReference(files[i], QSize(1024, 768), references);
            mineDb.add(bench::psnr(QImage(prepared.value(i)), ref));
            if (peerOk)
                peerDb.add(bench::psnr(QImage(out + QStringLiteral("/peer-quality/") +
                                              QFileInfo(files[i]).completeBaseName() + ".png"),
                                       ref));
        }
        std::printf("\nquality against the Lanczos reference, PNG copies without text, dB, median (range) of %d:\n", q);
        std::printf("  EmailImages %s   convert jpeg:size %s\n", mineDb.text(1).c_str(),
                    peerOk ? peerDb.text(1).c_str() : "-");
    }
    return 0;
}
