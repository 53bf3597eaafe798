// Fuzz target over the metadata readers. The first byte chooses the road of the rest:
// even: the bytes are a picture file, read by the imaging layer's comment reader in
// memory and, written to a file, by EXIFhandler and IPTChandler through the control;
// odd: the bytes are an EXIF byte form handed to EXIFhandler, and every field is
// looked up. Seeds: fuzz/exif/corpus (a JPEG and a TIFF with the full sample set, a
// byte form, a TIFF whose maker note's array records share one block, a JPEG with IPTC
// in Photoshop segments).
#include "bench/common/BenchSupport.h"
#include "foundation/imageinfo/EXIFhandler.h"
#include "foundation/imageinfo/IPTChandler.h"
#include "platform/imaging/ImageControl.h"
#include "platform/imaging/Metadata.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <cstdint>
#include <cstdlib>

namespace {

struct State {
    bench::QuietServices services;
    grenlow::EXIFhandler exif;
    grenlow::IPTChandler iptc;
    imaging::ImageControl control;
    QString path;
    State()
    {
        exif.SetApplicationContext(&services);
        iptc.SetApplicationContext(&services);
        path = QDir::tempPath() + QStringLiteral("/lumori-fuzz-exif-%1.jpg").arg(QCoreApplication::applicationPid());
    }
};

State* state = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    setenv("QT_QPA_PLATFORM", "offscreen", 1);
    static QGuiApplication app(*argc, *argv);
    state = new State;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    const QByteArray rest(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    if (data[0] & 1) {
        state->exif.ExifByteArray(rest);
        for (const QString& key : state->exif.FieldNames())
            (void)state->exif.ExifValue(key);
        (void)state->exif.ExifTimestamp();
        return 0;
    }
    imaging::CommentValues values;
    (void)imaging::readCommentsFromMemory(reinterpret_cast<const uchar*>(rest.constData()), rest.size(), values);
    QFile f(state->path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return 0;
    f.write(rest);
    f.close();
    if (state->exif.GetExifObject(state->control, state->path))
        for (const QString& key : state->exif.FieldNames())
            (void)state->exif.ExifValue(key);
    if (state->iptc.GetIPTCObject(state->control, state->path)) {
        for (const QString& key : state->iptc.FieldNames())
            (void)state->iptc.IPTCValue(key);
        (void)state->iptc.IPTCTimestamp();
    }
    QFile::remove(state->path);
    return 0;
}
