#include "platform/forms/PopupMenu.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QQueue>

namespace forms {

namespace {

QQueue<QString>& choices()
{
    static QQueue<QString> q;
    return q;
}

QList<QStringList>& log()
{
    static QList<QStringList> l;
    return l;
}

QString plain(QString caption) { return caption.remove(u'&'); }

void describe(const QMenu& menu, const QString& prefix, QStringList& out)
{
    for (QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out.append(prefix + QStringLiteral("-"));
            continue;
        }
        const QString caption = prefix + (a->isEnabled() ? QString() : QStringLiteral("_")) + plain(a->text());
        out.append(caption);
        if (QMenu* sub = a->menu())
            describe(*sub, prefix + plain(a->text()) + u'/', out);
    }
}

QAction* findChoice(const QMenu& menu, const QString& choice)
{
    const qsizetype slash = choice.indexOf(u'/');
    for (QAction* a : menu.actions()) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator())
            continue;
        const QString caption = plain(a->text());
        if (a->menu()) {
            if (slash > 0 && caption == choice.left(slash))
                return findChoice(*a->menu(), choice.mid(slash + 1));
            continue;
        }
        if (caption == choice)
            return a;
    }
    return nullptr;
}

} // namespace

void queuePopupChoice(const QString& caption) { choices().enqueue(caption); }
void clearPopupChoices() { choices().clear(); }
int pendingPopupChoices() { return static_cast<int>(choices().size()); }
const QList<QStringList>& popupLog() { return log(); }
void clearPopupLog() { log().clear(); }

QStringList describeMenu(const QMenu& menu)
{
    QStringList out;
    describe(menu, QString(), out);
    return out;
}

QAction* popupMenu(QMenu& menu, const QPoint& globalPos)
{
    log().append(describeMenu(menu));
    const bool offscreen = QGuiApplication::platformName() == QLatin1String("offscreen");
    if (!choices().isEmpty() || offscreen) {
        const QString choice = choices().isEmpty() ? QString() : choices().dequeue();
        QAction* a = choice.isEmpty() ? nullptr : findChoice(menu, choice);
        if (a)
            a->trigger();
        return a;
    }
    return menu.exec(globalPos);
}

} // namespace forms
