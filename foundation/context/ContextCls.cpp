/*
 * Keeps the context's items in one ordered list: Add, Value, Remove and Verify change it, newest
 * value of a Tag and Id first, and a cursor per Tag_Id lets MoveFirst, Eof, Read, MoveNext and
 * Item walk the values of one Tag and Id. The private seek does every search: from a 1-based
 * position it moves the cursor to the next matching item, or to one past the end. Each public
 * member marks its steps on a Trap and sends any exception to report, then returns a neutral
 * result. Clone and Copy rebuild another context's items through CloneAdd under fresh keys.
 */
#include "foundation/context/ContextCls.h"

#include "foundation/Grenlow.h"
#include "foundation/context/ContextFileText.h"
#include "foundation/context/ContextValues.h"
#include "foundation/utilities/ValueRoutines.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"

#include <QStringList>

namespace grenlow {

namespace {

// The error that Add raises when it refuses a Tag or Id.
constexpr qint32 ErrIllegalContextParam = 60011;
const QString IllegalParamText = QStringLiteral("Attempt to make illegal context param.");

// Runs once at static initialisation and adds a factory for a fresh ContextCls under the name
// Grenlow.ContextCls; the bool only records that it ran.
const bool registered = [] {
    classTable().add(QStringLiteral("Grenlow.ContextCls"), [] { return std::make_shared<ContextCls>(); });
    return true;
}();

using contextvalues::storedText;
using contextvalues::plainText;

// The cursor's key of Tag and Id.
QString cursorKey(const QString& Tag, const QString& Id) { return Tag + u'_' + Id; }

// The value of the item at the 1-based position pos (a cursor after seek); Null past the end.
QVariant valueAt(const QList<ContextItem>& items, qint32 pos)
{
    // seek leaves the cursor at size()+1 when nothing matches, so that position is the Null case;
    // with 3 items, pos 4 gives Null and pos 3 gives items[2].
    if (pos > items.size())
        return QVariant::fromValue(nullptr);
    return items[pos - 1].Value;
}

// Appends copies of items (all of them, or those of tag alone) to target, each under a new key.
void cloneInto(ContextCls& target, const QList<ContextItem>& items, const QString* tag)
{
    for (const ContextItem& item : items) {
        // A null tag copies every item; Instance travels unchanged, so the target keeps the
        // source's numbering and order.
        if (!tag || item.Tag == *tag)
            target.CloneAdd(item.Tag, item.Id, item.Value, item.Instance);
    }
}

} // namespace

ContextCls::ContextCls() { (void)registered; }

ContextCls::~ContextCls() = default;

QString ContextCls::typeName() const { return QStringLiteral("ContextCls"); }

IAppServices& ContextCls::services()
{
    // report calls this too, so with no services object the error escapes report itself.
    if (!services_)
        automation::raise(automation::ErrObjectNotSet);
    return *services_;
}

// Inside a catch block: the caught error is recorded and reported with a message.
// Without an application-services object the report fails and that error reaches
// the caller.
void ContextCls::report(const automation::Trap& t)
{
    // The error is captured before services() runs, because services() may raise a new error of
    // its own.
    t.capture();
    IAppServices& s = services();
    s.AppErrorPreserve(t.source(), t.section());
    s.AppErrorLog(true, true);
}

QString ContextCls::NextContextKey()
{
    // Pre-increment makes the first key "A1"; Clear does not reset the counter, so keys stay
    // unique within the context.
    ++keyCounter_;
    return QStringLiteral("A") + QString::number(keyCounter_);
}

void ContextCls::Dump() {}

// ---------------------------------------------------------------------------------
// The store

void ContextCls::Add(const QString& Tag, const QString& Id, const QVariant& inpVal, qint16 maxCount,
                     const QString& linkId)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Add"));
    try {
        t.at(10);
        const QString v = storedText(inpVal); // a value without a text form fails before any change
        t.at(20);
        // Set before the name checks, so a refused Add still marks the context as changed.
        changed_ = true;
        t.at(30);
        // Beyond the names the store refuses, names the file could not give back as they
        // are: a Tag that is no element name or the root's name in any letter case, an Id
        // that begins with a blank.
        if (Tag.isEmpty() || Tag == QLatin1String("context") || Id.isEmpty()
            || !contextfile::isWritableTag(Tag) || !contextfile::isWritableId(Id)) {
            // The message box comes first; the raise then lands in this member's catch and is
            // reported there.
            services().Msgbox(IllegalParamText + QStringLiteral("\r\n\r\nTAG, ID values are: ") + Tag
                                  + QStringLiteral(", ") + Id,
                              0, QString());
            automation::raise(ErrIllegalContextParam, QStringLiteral("ContextCls/Add"), IllegalParamText);
        }

        t.at(40);
        // The fresh value takes instance 1, so the older values of Tag and Id are renumbered 2, 3,
        // ... in list order. With maxCount 4 and old instances 1..4, they become 2..4 and the old
        // 4 is removed. With maxCount 1, or 0 or less, every old value goes and only the new one
        // stays.
        qint32 next = 2;
        QStringList dropped;
        for (qsizetype i = 0; i < items_.size();) {
            ContextItem& item = items_[i];
            if (item.Tag == Tag && item.Id == Id) {
                if (next > maxCount) {
                    // A dropped value equal to the new one is not collected, because that value is
                    // still stored and its linked items must stay.
                    if (item.Value != v)
                        dropped.append(item.Value);
                    items_.removeAt(i);
                    // removeAt moves the next item into index i, so i is not advanced.
                    continue;
                }
                item.Instance = static_cast<qint16>(next);
                ++next;
            }
            ++i;
        }

        t.at(50);
        ContextItem fresh;
        fresh.Tag = Tag;
        fresh.Id = Id;
        fresh.Instance = 1;
        fresh.Value = v;
        fresh.Key = NextContextKey();
        // Prepending puts the newest value first, where MoveFirst and Value find it.
        items_.prepend(fresh);

        t.at(60);
        // Linked cleanup runs only when linkId names something and a value actually fell off.
        if (!linkId.isEmpty() && !dropped.isEmpty()) {
            // The parts after the first "'" name the linked tags.
            QStringList linked;
            // For example "x'A' B" splits into "x", "A" and " B", so the linked tags are A and B;
            // the part before the first "'" is ignored, and a linkId without "'" links nothing.
            const QStringList parts = linkId.split(u'\'');
            for (qsizetype p = 1; p < parts.size(); ++p) {
                const QString name = utilities::TrimBlanks(parts[p]);
                if (!name.isEmpty())
                    linked.append(name);
            }
            for (const QString& value : std::as_const(dropped)) {
                // The loop stops at index 1 so the fresh item at index 0 is never removed, and it
                // runs backwards so removals do not skip items; it removes linked-tag items whose
                // Id equals a dropped value.
                for (qsizetype i = items_.size() - 1; i >= 1; --i) {
                    if (items_[i].Id == value && linked.contains(items_[i].Tag))
                        items_.removeAt(i);
                }
            }
        }
    } catch (...) {
        report(t);
    }
}

QString ContextCls::Value(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Value"));
    try {
        t.at(10);
        // MoveFirst resets the cursor, Eof moves it onto the first match, and Read returns that
        // item; a missing value gives "" rather than Null.
        MoveFirst(Tag, Id);
        t.at(20);
        if (Eof(Tag, Id))
            return {};
        t.at(30);
        return Read(Tag, Id).toString();
    } catch (...) {
        report(t);
    }
    // Reached only after a reported error.
    return {};
}

void ContextCls::Value(const QString& Tag, const QString& Id, const QVariant& newValue)
{
    // maxCount 1 leaves exactly one value, and Add's name checks apply.
    Add(Tag, Id, newValue, 1, QString());
}

void ContextCls::Remove(const QString& Tag, const std::optional<QVariant>& Id,
                        const std::optional<QVariant>& strValue)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Remove"));
    try {
        t.at(10);
        changed_ = true;
        t.at(20);
        // Without Id every value of Tag is removed; strValue counts only when Id is given as well.
        const QString id = Id ? plainText(*Id) : QString();
        const QString value = (Id && strValue) ? plainText(*strValue) : QString();
        // Walks backwards so each removeAt leaves the unvisited indexes in place.
        for (qsizetype i = items_.size() - 1; i >= 0; --i) {
            const ContextItem& item = items_[i];
            if (item.Tag != Tag)
                continue;
            if (!Id || (item.Id == id && (!strValue || item.Value == value)))
                items_.removeAt(i);
        }
    } catch (...) {
        report(t);
    }
}

void ContextCls::Clear()
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Clear"));
    try {
        t.at(10);
        // The cursors stay; each reading member resets its cursor or seeks from it, and a cursor
        // past the new end simply reads as the end.
        items_.clear();
    } catch (...) {
        report(t);
    }
}

bool ContextCls::Exists(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Exists"));
    try {
        t.at(10);
        // As a side effect, Eof leaves this cursor on the first value of Tag and Id.
        cursor(Tag, Id) = 1;
        t.at(20);
        return !Eof(Tag, Id);
    } catch (...) {
        report(t);
    }
    return false;
}

qint32 ContextCls::Count(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Get_Count"));
    try {
        t.at(10);
        // The cursor is reset to 1 but not moved onto a match.
        cursor(Tag, Id) = 1;
        t.at(20);
        bool any = false;
        qint32 highest = 0;
        for (const ContextItem& item : std::as_const(items_)) {
            if (item.Tag == Tag && item.Id == Id) {
                // The first match seeds highest, so an item with Instance 0 or less still counts;
                // for instances 1, 2 and 3 the result is 4, and for one value it is 2.
                highest = any ? std::max<qint32>(highest, item.Instance) : item.Instance;
                any = true;
            }
        }
        return any ? highest + 1 : 0;
    } catch (...) {
        report(t);
    }
    return 0;
}

void ContextCls::Verify(const QString& Tag, const QString& Id, const QVariant& defValue)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Verify"));
    try {
        const QString head = QStringLiteral("Grenlow/ContextCls/Verify") + u' ' + name_;
        const QString where = Tag + u',' + Id + u']';
        // The values of a secret id are masked in these lines, as in every context log line.
        const bool secret = contextfile::isSecretId(Id);
        auto shown = [secret](const QString& v) { return secret && !v.isEmpty() ? contextfile::maskedValue() : v; };
        // The line of a value of the wrong kind (what) that is reset.
        auto logReset = [&](const QString& what, const QString& was, const QString& now) {
            services().log(head + u' ' + what + QStringLiteral(" tag [") + where + QStringLiteral(" Value '") + shown(was)
                           + QStringLiteral("' reset to '") + shown(now) + u'\'');
        };
        t.at(10);
        MoveFirst(Tag, Id);

        t.at(20);
        // A missing value is logged with the default in English truth-value text or plain text,
        // then stored as the single value.
        if (Eof(Tag, Id)) {
            const QString d = utilities::IsBoolean(defValue) ? utilities::BooleanToEnglish(defValue)
                                                           : plainText(defValue);
            services().log(head + QStringLiteral(" missing tag [") + where + QStringLiteral(" set to '") + shown(d)
                           + u'\'');
            Add(Tag, Id, defValue, 1, QString());
            return;
        }

        t.at(30);
        const QString s = Read(Tag, Id).toString();
        const QVariant sv(s);

        t.at(40);
        // The kind of defValue picks the check: a truth value first, then a number, else text. An
        // English truth value is kept, one in another language is rewritten in English form, and
        // anything else is replaced by the default.
        if (utilities::IsBoolean(defValue)) {
            if (utilities::IsBoolean(sv) && !utilities::IsNotEnglishBoolean(sv))
                return;
            if (utilities::IsBoolean(sv)) {
                const QString fixed = automation::boolText(utilities::EnglishBooleanValue(sv));
                Value(Tag, Id, fixed);
                logReset(QStringLiteral("non-english-boolean"), s, fixed);
                return;
            }
            logReset(QStringLiteral("non-boolean"), s, plainText(defValue));
            Value(Tag, Id, utilities::BooleanToEnglish(defValue));
            return;
        }

        t.at(50);
        if (contextvalues::isNumeric(defValue)) {
            if (contextvalues::isNumeric(sv))
                return;
            logReset(QStringLiteral("non-numeric"), s, plainText(defValue));
            Value(Tag, Id, defValue);
            return;
        }

        t.at(60);
        const QString d = storedText(defValue);
        // For text only a blank stored value is replaced, and only by a non-blank default; any
        // non-blank stored text is accepted.
        if (!d.isEmpty() && s.isEmpty()) {
            logReset(QStringLiteral("non-blank"), s, d);
            Value(Tag, Id, defValue);
        }
    } catch (...) {
        report(t);
    }
}

// ---------------------------------------------------------------------------------
// Cursors

qint32& ContextCls::cursor(const QString& Tag, const QString& Id)
{
    const QString key = cursorKey(Tag, Id);
    auto it = cursors_.find(key);
    // A Tag and Id without a cursor get one at position 1.
    if (it == cursors_.end())
        it = cursors_.insert(key, 1);
    return it.value();
}

void ContextCls::seek(const QString& Tag, const QString& Id, qint32 from, const qint32* instance)
{
    qint32& pos = cursor(Tag, Id);
    const qsizetype n = items_.size();
    // Positions are 1-based and from is raised to at least 1. With items [A/x, B/y, A/x], seeking
    // A, x from 2 gives 3, and from 4 gives 4, the end marker.
    for (qsizetype i = std::max<qint32>(from, 1); i <= n; ++i) {
        const ContextItem& item = items_[i - 1];
        if (item.Tag == Tag && item.Id == Id && (!instance || item.Instance == *instance)) {
            pos = static_cast<qint32>(i);
            return;
        }
    }
    // n+1 is the end marker that Eof and valueAt recognise.
    pos = static_cast<qint32>(n + 1);
}

void ContextCls::MoveFirst(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/MoveFirst"));
    try {
        t.at(10);
        // Eof then moves the cursor from 1 onto the first match.
        cursor(Tag, Id) = 1;
        t.at(20);
        if (Eof(Tag, Id))
            return;
        t.at(30);
        const ContextItem& item = items_[cursor(Tag, Id) - 1];
        // The log line appears when the first value is not instance 1, as after CloneAdd or Load
        // with other numbering.
        if (item.Instance != 1)
            services().log(QStringLiteral("Grenlow/ContextCls/MoveFirst MoveFirst (") + name_
                           + QStringLiteral(") instance not 1 : Tag: ") + Tag + QStringLiteral(" Id: ") + Id
                           + QStringLiteral(" Instance: ") + QString::number(item.Instance));
    } catch (...) {
        report(t);
    }
}

bool ContextCls::Eof(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/EOF"));
    try {
        t.at(10);
        // Eof moves the cursor onto the next match, so a Read after Eof returns the same item Eof
        // found.
        seek(Tag, Id, cursor(Tag, Id));
        return cursor(Tag, Id) > items_.size();
    } catch (...) {
        report(t);
    }
    return false;
}

QVariant ContextCls::Read(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Read"));
    try {
        t.at(10);
        seek(Tag, Id, cursor(Tag, Id));
        return valueAt(items_, cursor(Tag, Id));
    } catch (...) {
        report(t);
    }
    return {};
}

void ContextCls::MoveNext(const QString& Tag, const QString& Id)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/MoveNext"));
    try {
        t.at(10);
        const QString key = cursorKey(Tag, Id);
        // A Tag and Id without a cursor start at 1, not 2. Otherwise the cursor steps past its
        // item and seeks on; with matches at 2 and 5 and the cursor at 2, it goes to 3 and then 5.
        const qint32 pos = cursors_.contains(key) ? cursors_.value(key) + 1 : 1;
        cursor(Tag, Id) = pos;
        seek(Tag, Id, pos);
    } catch (...) {
        report(t);
    }
}

QVariant ContextCls::Item(const QString& Tag, const QString& Id, qint32 Instance)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Item"));
    try {
        t.at(10);
        cursor(Tag, Id) = 1;
        // The search starts from the first item and compares Instance, leaving the cursor on that
        // item or past the end.
        seek(Tag, Id, 1, &Instance);
        return valueAt(items_, cursor(Tag, Id));
    } catch (...) {
        report(t);
    }
    return {};
}

// ---------------------------------------------------------------------------------
// Cloning and copying

void ContextCls::Clone(std::shared_ptr<ContextCls>& contextClass)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Clone"));
    try {
        t.at(10);
        // A null pointer gets a new context; an existing one is cleared, keeping its key counter,
        // so the cloned items get keys that continue its numbering.
        if (!contextClass)
            contextClass = std::make_shared<ContextCls>();
        else
            contextClass->Clear();
        t.at(20);
        const QList<ContextItem> snapshot = items_; // the other context may be this one
        cloneInto(*contextClass, snapshot, nullptr);
    } catch (...) {
        report(t);
    }
}

void ContextCls::Copy(ContextCls* contextClass, const QString& Tag)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/Copy"));
    try {
        t.at(10);
        if (!contextClass)
            automation::raise(automation::ErrObjectNotSet);
        // The snapshot is taken before Remove, so copying a Tag into this same context still has
        // that Tag's items to put back.
        const QList<ContextItem> snapshot = items_;
        // Only Tag is given, so every value of Tag in the target goes.
        contextClass->Remove(Tag);
        t.at(20);
        cloneInto(*contextClass, snapshot, &Tag);
    } catch (...) {
        report(t);
    }
}

void ContextCls::CloneAdd(const QString& Tag, const QString& Id, const QString& val, qint32 Instance)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/CloneAdd"));
    try {
        t.at(10);
        ContextItem item;
        item.Tag = Tag;
        item.Id = Id;
        // The item keeps the Instance it is given and is appended, not prepended, so cloning keeps
        // the source's order and numbering.
        item.Instance = automation::toInt16(Instance);
        item.Value = val;
        // Stored as given, whatever the Tag and Id: a save leaves out, with a line in
        // the log, an item the file cannot hold.
        t.at(20);
        item.Key = NextContextKey();
        items_.append(item);
    } catch (...) {
        report(t);
    }
}

} // namespace grenlow
