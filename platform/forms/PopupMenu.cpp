/*
 * Shows pop-up menus for real, or takes the next answer from one process-wide queue that all the
 * queue functions share; an answer picks an action in the open menu, or null to dismiss. Every
 * show first appends two descriptions of the menu to the logs. The QMenu overload triggers a
 * queued choice itself. The item overload builds a temporary menu whose actions carry the item ids
 * in their data, and returns the id chosen.
 */
#include "platform/forms/PopupMenu.h"

#include <QAction>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>

#include <deque>

namespace forms {

namespace {

// One queue for every kind of answer: each finds the action to choose in the open menu
// (null dismisses it).
using Answer = std::function<QAction*(QMenu&)>;

std::deque<Answer>& answers()
{
    static std::deque<Answer> a;
    return a;
}

QList<QStringList>& pathLog()
{
    static QList<QStringList> l;
    return l;
}

QList<QStringList>& headerLog()
{
    static QList<QStringList> l;
    return l;
}

bool headless()
{
    const QString p = QGuiApplication::platformName();
    return p == QLatin1String("offscreen") || p == QLatin1String("minimal");
}

QString plain(QString caption) { return caption.remove(u'&'); }

bool choosable(const QAction* a) { return a->isVisible() && a->isEnabled() && !a->isSeparator(); }

// popupLog()'s form.
void describePaths(const QMenu& menu, const QString& prefix, QStringList& out)
{
    for (QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out.append(prefix + QStringLiteral("-"));
            continue;
        }
        // A disabled "&Edit" logs "_Edit"; the entry "Today" in submenu "File" logs "File/Today".
        out.append(prefix + (a->isEnabled() ? QString() : QStringLiteral("_")) + plain(a->text()));
        if (QMenu* sub = a->menu())
            describePaths(*sub, prefix + plain(a->text()) + u'/', out);
    }
}

// menuLog()'s form.
void describeHeaders(const QMenu& menu, const QString& prefix, QStringList& out)
{
    for (QAction* a : menu.actions()) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            out.append(prefix + QStringLiteral("-"));
            continue;
        }
        // Unlike the path log, captions keep their "&".
        out.append(prefix + (a->isEnabled() ? a->text() : u'[' + a->text() + u']'));
        if (QMenu* sub = a->menu())
            describeHeaders(*sub, prefix + a->text() + QStringLiteral(" > "), out);
    }
}

QAction* findPath(const QMenu& menu, const QString& choice)
{
    // For "File/Today" the slash is at 4, so submenu "File" is searched for "Today"; leaves always
    // compare with the whole choice.
    const qsizetype slash = choice.indexOf(u'/');
    for (QAction* a : menu.actions()) {
        if (!choosable(a))
            continue;
        const QString caption = plain(a->text());
        if (a->menu()) {
            if (slash > 0 && caption == choice.left(slash))
                return findPath(*a->menu(), choice.mid(slash + 1));
            continue;
        }
        if (caption == choice)
            return a;
    }
    return nullptr;
}

QAction* findCaption(const QMenu& menu, const QString& caption)
{
    for (QAction* a : menu.actions()) {
        if (!choosable(a))
            continue;
        if (QMenu* sub = a->menu()) {
            // Depth-first: a match inside an earlier submenu wins over a later top-level entry.
            if (QAction* found = findCaption(*sub, caption))
                return found;
        } else if (a->text() == caption) {
            return a;
        }
    }
    return nullptr;
}

QAction* findId(const QMenu& menu, qint32 id)
{
    // A negative id, such as -1 from a MenuAnswer, never matches, so it dismisses.
    if (id < 0)
        return nullptr;
    for (QAction* a : menu.actions()) {
        if (!choosable(a))
            continue;
        if (QMenu* sub = a->menu()) {
            if (QAction* found = findId(*sub, id))
                return found;
        } else if (a->data().isValid() && a->data().toInt() == id) {
            return a;
        }
    }
    return nullptr;
}

void fill(QMenu& menu, const QList<PopupItem>& items)
{
    for (const PopupItem& item : items) {
        if (!item.visible)
            continue;
        // A "-" that has a submenu becomes a submenu captioned "-".
        if (item.caption == QLatin1String("-") && item.submenu.isEmpty()) {
            menu.addSeparator();
            continue;
        }
        if (!item.submenu.isEmpty()) {
            QMenu* sub = menu.addMenu(item.caption);
            sub->setEnabled(item.enabled);
            // The menu action is disabled as well, so choosable skips the submenu and its entries.
            sub->menuAction()->setEnabled(item.enabled);
            fill(*sub, item.submenu);
            continue;
        }
        QAction* a = menu.addAction(item.caption);
        a->setData(item.id);
        a->setEnabled(item.enabled);
    }
}

// Shows the menu, or answers it from the queue; the action chosen, or null. `queued`
// tells whether the answer came from the queue (then nothing has triggered it yet).
QAction* show(QMenu& menu, const QPoint& globalPos, bool& queued)
{
    pathLog().append(describeMenu(menu));
    QStringList headers;
    describeHeaders(menu, QString(), headers);
    headerLog().append(headers);
    queued = false;
    if (!answers().empty()) {
        Answer answer = std::move(answers().front());
        answers().pop_front();
        queued = true;
        // Open, so that an answer can look at the menu as shown (or grab a picture of it).
        QPointer<QMenu> open(&menu);
        // popup does not block; processEvents lets the menu appear before the answer inspects it.
        menu.popup(globalPos);
        QCoreApplication::processEvents();
        // A menu deleted while events ran counts as dismissed.
        QAction* chosen = open ? answer(menu) : nullptr;
        if (open)
            open->close();
        return chosen;
    }
    // Headless with an empty queue: dismissed, but both logs already hold the menu.
    if (headless())
        return nullptr;
    return menu.exec(globalPos);
}

} // namespace

QStringList describeMenu(const QMenu& menu)
{
    QStringList out;
    describePaths(menu, QString(), out);
    return out;
}

QAction* popupMenu(QMenu& menu, const QPoint& globalPos)
{
    bool queued = false;
    QAction* chosen = show(menu, globalPos, queued);
    // exec has already triggered its choice; triggering again here would run the handlers twice.
    if (chosen && queued)
        chosen->trigger();
    return chosen;
}

qint32 popupMenu(const QList<PopupItem>& items, const QPoint& globalPos, QWidget* parent)
{
    QMenu menu(parent);
    menu.setObjectName(QStringLiteral("PopupMenu"));
    fill(menu, items);
    bool queued = false;
    QAction* chosen = show(menu, globalPos, queued);
    return chosen ? chosen->data().toInt() : -1;
}

void queuePopupChoice(const QString& captionPath)
{
    // An empty path dismisses.
    answers().push_back([captionPath](QMenu& m) { return captionPath.isEmpty() ? nullptr : findPath(m, captionPath); });
}

void queueMenuAnswer(MenuAnswer answer)
{
    // The id is looked up only among choosable actions; an id that names none dismisses.
    answers().push_back([answer = std::move(answer)](QMenu& m) { return findId(m, answer(m)); });
}

void queueMenuPick(const QString& caption)
{
    answers().push_back([caption](QMenu& m) { return findCaption(m, caption); });
}

void queueMenuDismiss()
{
    answers().push_back([](QMenu&) { return nullptr; });
}

void clearPopupChoices() { answers().clear(); }
// Clears the same queue as clearPopupChoices.
void clearMenuAnswers() { answers().clear(); }
int pendingPopupChoices() { return static_cast<int>(answers().size()); }

qint32 menuItemId(QMenu& menu, const QString& caption)
{
    const QAction* a = findCaption(menu, caption);
    // Compares the raw text, so the "&" must be included in the caption.
    return a ? a->data().toInt() : -1;
}

const QList<QStringList>& popupLog() { return pathLog(); }
void clearPopupLog() { pathLog().clear(); }
const QList<QStringList>& menuLog() { return headerLog(); }
void clearMenuLog() { headerLog().clear(); }

} // namespace forms
