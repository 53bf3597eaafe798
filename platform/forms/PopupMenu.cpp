#include "platform/forms/PopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include <cstdio>
#include <deque>

namespace forms {

namespace {

std::deque<MenuAnswer>& answers()
{
    static std::deque<MenuAnswer> a;
    return a;
}

QList<QStringList>& log()
{
    static QList<QStringList> l;
    return l;
}

bool headless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

void fill(QMenu& menu, const QList<PopupItem>& items, const QString& prefix, QStringList& lines)
{
    for (const PopupItem& item : items) {
        if (!item.visible)
            continue;
        if (item.caption == QLatin1String("-") && item.submenu.isEmpty()) {
            menu.addSeparator();
            lines.append(prefix + QStringLiteral("-"));
            continue;
        }
        const QString shown = item.enabled ? item.caption : u'[' + item.caption + u']';
        lines.append(prefix + shown);
        if (!item.submenu.isEmpty()) {
            QMenu* sub = menu.addMenu(item.caption);
            sub->setEnabled(item.enabled);
            fill(*sub, item.submenu, prefix + item.caption + QStringLiteral(" > "), lines);
            continue;
        }
        QAction* a = menu.addAction(item.caption);
        a->setData(item.id);
        a->setEnabled(item.enabled);
    }
}

qint32 findId(QMenu& menu, const QString& caption)
{
    for (QAction* a : menu.actions()) {
        if (!a->isVisible() || !a->isEnabled() || a->isSeparator())
            continue;
        if (QMenu* sub = a->menu()) {
            const qint32 id = findId(*sub, caption);
            if (id >= 0)
                return id;
        } else if (a->text() == caption) {
            return a->data().toInt();
        }
    }
    return -1;
}

} // namespace

qint32 menuItemId(QMenu& menu, const QString& caption) { return findId(menu, caption); }

qint32 popupMenu(const QList<PopupItem>& items, const QPoint& globalPos, QWidget* parent)
{
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("PopupMenu"));
    QStringList lines;
    fill(menu, items, QString(), lines);
    log().append(lines);
    if (!answers().empty()) {
        MenuAnswer a = answers().front();
        answers().pop_front();
        QPointer<QMenu> m(&menu);
        menu.popup(globalPos);
        QCoreApplication::processEvents();
        const qint32 id = m ? a(menu) : -1;
        if (m)
            m->close();
        return id;
    }
    if (headless()) {
        std::fprintf(stderr, "lumori: pop-up menu dismissed unanswered (no display)\n");
        return -1;
    }
    QAction* chosen = menu.exec(globalPos);
    return chosen ? chosen->data().toInt() : -1;
}

void queueMenuAnswer(MenuAnswer answer) { answers().push_back(std::move(answer)); }
void queueMenuPick(const QString& caption)
{
    queueMenuAnswer([caption](QMenu& m) { return findId(m, caption); });
}
void queueMenuDismiss()
{
    queueMenuAnswer([](QMenu&) { return -1; });
}
void clearMenuAnswers() { answers().clear(); }
const QList<QStringList>& menuLog() { return log(); }
void clearMenuLog() { log().clear(); }

} // namespace forms
