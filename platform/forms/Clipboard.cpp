/*
 * Writes and reads lists of local files on the clipboard in several formats at once.
 * putFilesOnClipboard turns each non-empty path into a cleaned, absolute file: URL and stores the
 * same URLs both as a URI list and as a copied-files list, along with the 4-byte effect.
 * filesOnClipboard reverses this and returns nullopt when no local path survives. Both go through
 * clipboard(), which is null outside a graphical application, so a console run gets false or
 * nullopt and never touches Qt's clipboard.
 */
#include "platform/forms/Clipboard.h"
#include "platform/automation/FileNames.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QMimeData>
#include <QtEndian>

namespace forms {

namespace {

QClipboard* clipboard()
{
    // QGuiApplication::clipboard needs a QGuiApplication. With only a QCoreApplication, or no
    // application at all, the cast yields null.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        return nullptr;
    return QGuiApplication::clipboard();
}

// The other platform's registered formats appear under this name in Qt programs there.
const QString WindowsDropEffectFormat = QStringLiteral("application/x-qt-windows-mime;value=\"Preferred DropEffect\"");

// The "file:" URLs of a URI list, as written (percent-encoded bytes): a name that is
// not valid UTF-8 keeps its bytes, which QUrl::toLocalFile would replace.
QList<QByteArray> urlLines(const QByteArray& text)
{
    QList<QByteArray> urls;
    for (QByteArray line : text.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        urls.append(line);
    }
    return urls;
}

// The path made absolute (from the current folder, read as bytes) and clean; a folder
// named with a closing "/" keeps it.
QString listedPath(const QString& path)
{
    // cleanPath drops a closing '/', so it is put back when the caller's path had one. For
    // example, "docs/" becomes ".../docs/" rather than ".../docs".
    QString p = QDir::cleanPath(fsname::absolute(path));
    if (path.endsWith(u'/') && !p.endsWith(u'/'))
        p += u'/';
    return p;
}

} // namespace

QByteArray uriListOf(const QStringList& paths)
{
    QByteArray list;
    for (const QString& p : paths)
        if (!p.isEmpty())
            list += fsname::toFileUrl(listedPath(p)) + "\r\n";
    return list;
}

QStringList pathsOfUriList(const QByteArray& list)
{
    QStringList paths;
    for (const QByteArray& u : urlLines(list))
        if (const QString path = fsname::fromFileUrl(u); !path.isEmpty())
            paths.append(path);
    return paths;
}

bool putFilesOnClipboard(const QStringList& paths, quint32 dropEffect)
{
    QClipboard* cb = clipboard();
    if (!cb)
        return false;
    // The URLs carry the names' bytes percent-encoded, so that no name loses any.
    QList<QByteArray> urls;
    for (const QString& p : paths)
        if (!p.isEmpty())
            urls.append(fsname::toFileUrl(listedPath(p)));
    // With no usable path, the clipboard is left as it was.
    if (urls.isEmpty())
        return false;
    // The clipboard takes ownership of the data at setMimeData. Every earlier return happens
    // before this allocation.
    auto* data = new QMimeData;
    data->setData(QString::fromLatin1(UriListFormat), urls.join("\r\n") + "\r\n");
    // The move bit alone decides: an effect of 3 (copy and move) is written as "cut".
    const bool cut = (dropEffect & DropEffectMove) != 0;
    QByteArray copied = cut ? QByteArray("cut") : QByteArray("copy");
    for (const QByteArray& u : urls)
        copied += '\n' + u;
    data->setData(QString::fromLatin1(CopiedFilesFormat), copied);
    // The effect is stored as 4 little-endian bytes, so 2 becomes 02 00 00 00.
    QByteArray effect(4, '\0');
    qToLittleEndian<quint32>(dropEffect, effect.data());
    data->setData(QString::fromLatin1(DropEffectFormat), effect);
    if (cut)
        data->setData(QString::fromLatin1(CutSelectionFormat), QByteArray("1"));
    cb->setMimeData(data);
    return true;
}

std::optional<ClipboardFiles> filesOnClipboard()
{
    QClipboard* cb = clipboard();
    if (!cb)
        return std::nullopt;
    const QMimeData* data = cb->mimeData();
    if (!data)
        return std::nullopt;

    QList<QByteArray> urls;
    std::optional<quint32> markerEffect;
    if (data->hasFormat(QString::fromLatin1(CopiedFilesFormat))) {
        const QByteArray copied = data->data(QString::fromLatin1(CopiedFilesFormat));
        // The first line is the copy or cut marker and the URLs follow it. A list with no line
        // break has a marker and no files.
        const qsizetype nl = copied.indexOf('\n');
        const QByteArray first = (nl < 0 ? copied : copied.left(nl)).trimmed();
        if (first == "cut")
            markerEffect = DropEffectMove;
        else if (first == "copy")
            markerEffect = DropEffectCopy;
        if (nl >= 0)
            urls = urlLines(copied.mid(nl + 1));
    }
    if (data->hasFormat(QString::fromLatin1(UriListFormat)))
        urls = urlLines(data->data(QString::fromLatin1(UriListFormat)));

    ClipboardFiles files;
    for (const QByteArray& u : urls)
        if (const QString path = fsname::fromFileUrl(u); !path.isEmpty())
            files.paths.append(path);
    // A marker or effect without any local file still counts as no file list.
    if (files.paths.isEmpty())
        return std::nullopt;

    // The first effect entry, under either name, that holds at least 4 bytes wins and overrides
    // both markers. A shorter entry is passed over.
    for (const QString& format : {QString::fromLatin1(DropEffectFormat), WindowsDropEffectFormat}) {
        if (!data->hasFormat(format))
            continue;
        const QByteArray effect = data->data(format);
        if (effect.size() >= 4) {
            files.dropEffect = qFromLittleEndian<quint32>(effect.constData());
            return files;
        }
    }
    // The cut-selection entry is read only when the copied-files list gave no marker. Any value
    // other than "1" reads as copy.
    if (!markerEffect && data->hasFormat(QString::fromLatin1(CutSelectionFormat)))
        markerEffect = data->data(QString::fromLatin1(CutSelectionFormat)).trimmed() == "1" ? DropEffectMove
                                                                                             : DropEffectCopy;
    files.dropEffect = markerEffect;
    return files;
}

} // namespace forms
