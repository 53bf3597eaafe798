// Picture e-mailing throughput: EmailImages preparing generated 12-megapixel JPEGs at
// "1024 x 768" with both text blocks (the host answering at once, a recording composer
// as the mail program), beside ImageMagick's convert doing the same resize and encode
// per picture, with and without -define jpeg:size, in the same run, one core each
// (MAGICK_THREAD_LIMIT=1; Qt's own image threads are off here).
//
//   bench_emailimages [--pictures DIR] [--count N] [--no-peers]
//
// Goal: JPEG 85 in at most half the CPU time of the best convert form, PNG no slower
// than convert. Nothing here passes or fails.

#include "bench/common/BenchSupport.h"
#include "foundation/context/ContextCls.h"
#include "picfunctions/emailimages/EmailImages.h"
#include "platform/automation/Object.h"
#include "platform/mail/Clients.h"
#include "platform/scripting/Dictionary.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QLineEdit>
#include <QRadioButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThreadPool>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char** environ;

namespace {

struct Times {
    double wall = 0;
    double cpu = 0;
};

double cpuOf(const rusage& ru)
{
    return double(ru.ru_utime.tv_sec + ru.ru_stime.tv_sec) + double(ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
}

double cpuSeconds(int who)
{
    rusage ru {};
    getrusage(who, &ru);
    return cpuOf(ru);
}

double now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

bool run(const QStringList& args, Times& t, const QStringList& extraEnv = {})
{
    std::vector<QByteArray> store;
    std::vector<char*> argv;
    for (const QString& a : args)
        store.push_back(a.toLocal8Bit());
    for (auto& s : store)
        argv.push_back(s.data());
    argv.push_back(nullptr);
    std::vector<QByteArray> envStore;
    std::vector<char*> envp;
    for (char** e = environ; *e; ++e)
        envp.push_back(*e);
    for (const QString& e : extraEnv)
        envStore.push_back(e.toLocal8Bit());
    for (auto& e : envStore)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const double start = now();
    pid_t pid = 0;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    int status = 0;
    rusage ru {};
    wait4(pid, &status, 0, &ru);
    t.wall += now() - start;
    t.cpu += cpuOf(ru);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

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

void row(const char* name, int n, const Times& t)
{
    std::printf("  %-48s wall %7.2f s  cpu %7.2f s  %6.2f/s per core\n", name, t.wall, t.cpu, n / t.cpu);
}

} // namespace

int main(int argc, char** argv)
{
    QString pictures;
    int count = 50;
    bool peers = true;
    for (int i = 1; i < argc; ++i) {
        const QString a = QString::fromLocal8Bit(argv[i]);
        const QString v = i + 1 < argc ? QString::fromLocal8Bit(argv[i + 1]) : QString();
        if (a == "--pictures") { pictures = v; ++i; }
        else if (a == "--count") { count = v.toInt(); ++i; }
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
    auto ours = [&](bool jpeg) {
        const QString area = out + (jpeg ? QStringLiteral("/jpeg") : QStringLiteral("/png"));
        QDir().mkpath(area);
        control->txtEmailWorkArea->setText(area);
        control->optImageFormat[jpeg ? 1 : 0]->setChecked(true);
        if (jpeg)
            control->cmbJpegQual->setCurrentText(QStringLiteral("85"));
        Times t;
        const double c0 = cpuSeconds(RUSAGE_SELF), w0 = now();
        control->btnEmail_Click();
        t.wall = now() - w0;
        t.cpu = cpuSeconds(RUSAGE_SELF) - c0;
        if (control->preparedFiles().size() != n || services.errors)
            std::printf("  (only %lld of %d copies were made, %d errors; last message: %s)\n",
                        static_cast<long long>(control->preparedFiles().size()), n, services.errors,
                        qPrintable(services.lastMessage));
        return t;
    };

    const QString convert = [] {
        for (const char* p : {"convert-im6.q16", "convert"})
            if (const QString f = QStandardPaths::findExecutable(QLatin1String(p)); !f.isEmpty())
                return f;
        return QString();
    }();
    auto peer = [&](bool jpeg, bool hinted, Times& t) {
        bool ok = true;
        for (int i = 0; i < n && ok; ++i) {
            QStringList args{convert};
            if (hinted)
                args << QStringLiteral("-define") << QStringLiteral("jpeg:size=2048x1536");
            args << files[i] << QStringLiteral("-resize") << QStringLiteral("1024x768");
            if (jpeg)
                args << QStringLiteral("-quality") << QStringLiteral("85");
            args << out + QStringLiteral("/peer%1.%2").arg(i).arg(jpeg ? "jpg" : "png");
            ok = run(args, t, {QStringLiteral("MAGICK_THREAD_LIMIT=1")});
        }
        return ok;
    };

    for (const bool jpeg : {true, false}) {
        std::printf("\n%s\n", jpeg ? "JPEG 85" : "PNG");
        const Times t = ours(jpeg);
        row("EmailImages Send (prepare, save, hand over)", n, t);
        if (!peers || convert.isEmpty()) {
            if (peers)
                std::printf("  convert not installed (ImageMagick)\n");
            continue;
        }
        Times hinted, plain;
        const bool okHinted = peer(jpeg, true, hinted);
        const bool okPlain = peer(jpeg, false, plain);
        if (okHinted)
            row("convert -define jpeg:size -resize", n, hinted);
        if (okPlain)
            row("convert -resize", n, plain);
        double best = 0;
        if (okHinted)
            best = hinted.cpu;
        if (okPlain && (best == 0 || plain.cpu < best))
            best = plain.cpu;
        if (best > 0)
            std::printf("  ratio of CPU time, EmailImages / best convert: %.2f  (goal: at most %s)\n", t.cpu / best,
                        jpeg ? "0.5" : "1");
    }
    return 0;
}
