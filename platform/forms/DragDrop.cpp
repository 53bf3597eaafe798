#include "platform/forms/DragDrop.h"

#include "platform/forms/Keys.h"

#include "platform/automation/FileNames.h"

#include <QDir>
#include <QDrag>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QQueue>
#include <QSet>
#include <QUrl>
#include <QWidget>
#include <memory>
#include <sys/stat.h>

namespace forms {

namespace {

QQueue<DragOutcome>& outcomes()
{
    static QQueue<DragOutcome> q;
    return q;
}

} // namespace

QMimeData* fileDropData(const QStringList& paths)
{
    auto* data = new QMimeData;
    QList<QUrl> urls;
    for (const QString& p : paths)
        urls.append(QUrl::fromLocalFile(p));
    data->setUrls(urls);
    if (urls.isEmpty())
        data->setData(QStringLiteral("text/uri-list"), QByteArray());
    return data;
}

std::optional<QStringList> droppedFiles(const QMimeData* data)
{
    if (!data || !data->hasFormat(QStringLiteral("text/uri-list")))
        return std::nullopt;
    QStringList out;
    for (const QUrl& u : data->urls())
        if (u.isLocalFile())
            out.append(u.toLocalFile());
    return out;
}

QStringList trustedFileList(const QStringList& paths)
{
    QStringList out;
    QSet<QString> seen;
    for (const QString& p : paths) {
        if (p.isEmpty() || !p.startsWith(u'/') || p.contains(QChar(0)))
            continue;
        struct stat st {};
        if (::lstat(fsname::encode(p).constData(), &st) != 0)
            continue;
        // The folder part is made canonical; the item itself is kept as named, so a
        // link is the link and not what it points at.
        QString clean = QDir::cleanPath(p);
        if (clean != QLatin1String("/")) {
            const QFileInfo fi(clean);
            const QString parent = QFileInfo(fi.path()).canonicalFilePath();
            if (parent.isEmpty())
                continue;
            clean = (parent == QLatin1String("/") ? QString() : parent) + u'/' + fi.fileName();
        }
        if (seen.contains(clean))
            continue;
        seen.insert(clean);
        out.append(clean);
    }
    return out;
}

quint32 effectsOf(Qt::DropActions actions)
{
    quint32 e = 0;
    if (actions & Qt::CopyAction)
        e |= 1;
    if (actions & Qt::MoveAction)
        e |= 2;
    if (actions & Qt::LinkAction)
        e |= 4;
    return e;
}

Qt::DropActions actionsOf(quint32 effects)
{
    Qt::DropActions a;
    if (effects & 1)
        a |= Qt::CopyAction;
    if (effects & 2)
        a |= Qt::MoveAction;
    if (effects & 4)
        a |= Qt::LinkAction;
    return a;
}

Qt::DropAction actionOf(quint32 effect)
{
    if (effect & 2)
        return Qt::MoveAction;
    if (effect & 1)
        return Qt::CopyAction;
    if (effect & 4)
        return Qt::LinkAction;
    return Qt::IgnoreAction;
}

qint32 keyStateOf(Qt::KeyboardModifiers m)
{
    return shiftMask(m);
}

void queueDragOutcome(DragOutcome outcome) { outcomes().enqueue(std::move(outcome)); }
void clearDragOutcomes() { outcomes().clear(); }
int pendingDragOutcomes() { return static_cast<int>(outcomes().size()); }

quint32 startFileDrag(QWidget* source, QMimeData* data, quint32 allowedEffects)
{
    std::unique_ptr<QMimeData> owned(data);
    if (!outcomes().isEmpty()) {
        const DragOutcome outcome = outcomes().dequeue();
        return outcome ? (outcome(*owned, allowedEffects) & allowedEffects) : 0;
    }
    if (QGuiApplication::platformName() == QLatin1String("offscreen") || !source)
        return 0;
    auto* drag = new QDrag(source);
    drag->setMimeData(owned.release());
    const Qt::DropAction done = drag->exec(actionsOf(allowedEffects), Qt::CopyAction);
    return effectsOf(done) & allowedEffects;
}

} // namespace forms
