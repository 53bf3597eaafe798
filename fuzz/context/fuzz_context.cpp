// Reads any bytes as a context file. When they load, the context is saved and the saved
// file must load again, without a report or a message, to the same items: a save never
// produces a file its own load rejects or reads differently.

#include "foundation/context/ContextCls.h"
#include "platform/system/System.h"
#include "tests/common/RecordingServices.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

struct Row {
    QString tag, id;
    qint16 instance;
    QString value;
    bool operator==(const Row&) const = default;
};

QList<Row> rows(const grenlow::ContextCls& c)
{
    QList<Row> out;
    for (const grenlow::ContextItem& i : c.items())
        out.append({i.Tag, i.Id, i.Instance, i.Value});
    return out;
}

[[noreturn]] void fail(const char* why)
{
    std::fprintf(stderr, "context round trip: %s\n", why);
    std::abort();
}

void removeAll(const QString& folder)
{
    QDir d(folder);
    for (const QString& n : d.entryList(QDir::Files | QDir::Hidden | QDir::System))
        d.remove(n);
}

QTemporaryDir* home = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    static QCoreApplication app(*argc, *argv);
    // Settings, data (the second copies) and files of the run stay in a folder of its own.
    static QTemporaryDir own;
    home = &own;
    for (const char* var : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME"}) {
        const QString path = own.path() + u'/' + QString::fromLatin1(var);
        QDir().mkpath(path);
        qputenv(var, QFile::encodeName(path));
    }
    QDir().mkpath(own.path() + QStringLiteral("/files"));
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString folder = home->path() + QStringLiteral("/files");
    const QString in = folder + QStringLiteral("/In.kvx");
    const QString out = folder + QStringLiteral("/Out.kvx");
    removeAll(folder);
    removeAll(os::windowsFolder());
    {
        QFile f(in);
        if (!f.open(QIODevice::WriteOnly) || f.write(reinterpret_cast<const char*>(data), qint64(size)) != qint64(size))
            fail("cannot write the input");
    }

    testsupport::RecordingServices services;
    grenlow::ContextCls first;
    first.SetApplicationContext(&services);
    if (!first.Load(in))
        return 0; // rejected: nothing to save

    if (!first.Save(out))
        fail("the loaded context could not be saved");
    testsupport::RecordingServices again;
    grenlow::ContextCls second;
    second.SetApplicationContext(&again);
    if (!second.Load(out))
        fail("the saved file does not load");
    if (!again.reports().isEmpty() || again.count(QStringLiteral("Msgbox")) != 0)
        fail("the saved file loads with a report");
    if (rows(second) != rows(first))
        fail("the saved file loads to other items");
    return 0;
}
