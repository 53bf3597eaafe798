/*
 * Writes odd files into a folder: two rendered pictures under raw-byte names that are not UTF-8, a
 * FIFO, an empty file and a truncated JPEG. POSIX calls take each name exactly as given, and each
 * success adds one to the count.
 */
#include "host/WildFilesHost.h"

#include "platform/automation/FileNames.h"

#include <QBuffer>
#include <QColor>
#include <QDir>
#include <QImage>
#include <QPainter>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lumorihost {

namespace {

// Draws white centred text on a 640x480 fill and returns the image encoded in the given format at
// quality 90.
QByteArray picture(const char* format, QColor colour, const QString& text)
{
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(colour);
    QPainter p(&img);
    QFont f;
    f.setPixelSize(44);
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(img.rect(), Qt::AlignCenter, text);
    p.end();
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, format, 90);
    return bytes;
}

// Writes the bytes under a name given as bytes (kept exactly); true when written.
bool writeBytes(const QByteArray& path, const QByteArray& bytes)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    // A short write counts as a failure, but the file is still closed.
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    return ::close(fd) == 0 && ok;
}

} // namespace

int makeWildFiles(const QString& folder)
{
    QDir().mkpath(folder);
    // The folder is encoded to bytes once, so raw-byte names can be appended to it.
    const QByteArray dir = fsname::encode(QDir(folder).absolutePath());
    int made = 0;
    const QByteArray jpeg = picture("JPG", QColor(150, 60, 40), QStringLiteral("caf\u00e9 (Latin-1 name)"));
    made += writeBytes(dir + "/caf\xe9 Latin-1.jpg", jpeg);
    ::mkdir((dir + "/Gr\xfc\xdf" "e").constData(), 0755);
    made += writeBytes(dir + "/Gr\xfc\xdf" "e/S\xe9ville.png",
                       picture("PNG", QColor(40, 90, 150), QStringLiteral("S\u00e9ville")));
    // Named like pictures, none of them one.
    ::unlink((dir + "/fifo.jpg").constData());
    made += ::mkfifo((dir + "/fifo.jpg").constData(), 0644) == 0;
    made += writeBytes(dir + "/empty.jpg", {});
    // Keeps a third of the JPEG (30000 bytes become 10000), so decoding stops partway.
    made += writeBytes(dir + "/truncated.jpg", jpeg.left(jpeg.size() / 3));
    return made;
}

} // namespace lumorihost
