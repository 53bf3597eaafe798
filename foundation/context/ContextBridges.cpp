// Bridges between a settings context and the controls of a form or a settings
// dictionary. A control takes part when its Tag text names an id ("id=Rows;"); the
// parameter "prop" may name the property that carries the value ("BackColor",
// "Caption", "ItemData" or "List"), otherwise the control's kind decides. Several
// values of one setting travel through a dictionary as one text joined by "`".

#include "foundation/context/ContextCls.h"

#include "foundation/context/ContextValues.h"
#include "platform/automation/Error.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/Dictionary.h"

#include <QLocale>
#include <optional>
#include <utility>

namespace grenlow {

namespace {

// Joins the several values of one setting into one dictionary text; BuildFromCollection splits on
// it again, so a value that holds this character comes back as several values.
const QChar ListSeparator = u'`';
// The line break of a multi-line text box: its text is split on it when read, and rebuilt with it
// when populated.
const QString CrLf = QStringLiteral("\r\n");

// The value of the parameter param in a control's tag text ("" when absent).
QString GetParam(QString text, const QString& param)
{
    // Dropping the space after each semicolon lets "id=a; prop=b" match the search for ";prop="
    // below.
    if (text.contains(QLatin1String("; ")))
        text.replace(QLatin1String("; "), QLatin1String(";"));
    // Names match without regard to case, but the value is cut from the original text, so it keeps
    // its case.
    const QString lower = text.toLower();
    const QString lowerParam = param.toLower();
    // Requiring a semicolon or the start of the text before the name keeps "prop" from matching
    // inside "myprop="; e.g. for "ID=Rows;prop=Caption" and "prop", the semicolon at 7 gives
    // nameAt 8.
    qsizetype nameAt = lower.indexOf(u';' + lowerParam + u'=');
    if (nameAt >= 0)
        nameAt += 1;
    else if (lower.startsWith(lowerParam + u'='))
        nameAt = 0;
    else
        return {};

    // The value starts after the name and its "="; in the example, 8 + 4 + 1 = 13, the "C" of
    // "Caption".
    const qsizetype from = nameAt + param.size() + 1;
    // The appended semicolon makes the scan end even when the value is the last parameter; end
    // defaults to its index, so an unclosed quote runs the value to the end of the text.
    const QString scan = text + u';';
    QChar quote;
    qsizetype end = scan.size() - 1;
    for (qsizetype i = from; i < scan.size(); ++i) {
        const QChar c = scan.at(i);
        // A semicolon inside single or double quotes does not end the value, and the quotes stay
        // in the result.
        if (quote.isNull()) {
            if (c == u';') {
                end = i;
                break;
            }
            if (c == u'\'' || c == u'"')
                quote = c;
        } else if (c == quote) {
            quote = QChar();
        }
    }
    // An empty value such as "id=;" or a bare "id=" gives from equal to end and so an empty
    // string.
    return from < end ? text.mid(from, end - from) : QString();
}

QString ControlIdParam(const ControlAdapter& c) { return GetParam(c.Tag(), QStringLiteral("id")); }
QString ControlPropParam(const ControlAdapter& c) { return GetParam(c.Tag(), QStringLiteral("prop")); }

// Appends entry to a joined list text: the separator goes before it only when the
// text built so far is not empty.
void appendJoined(QString& joined, const QString& entry)
{
    // With entries "a", "" and "b" the result is "a``b": the empty entry still gets its separator
    // once the text is non-empty.
    if (!joined.isEmpty())
        joined += ListSeparator;
    joined += entry;
}

// The list's entries in index order, blank ones left out, joined by the separator; an empty list
// gives an empty text.
QString nonEmptyEntries(const ControlAdapter& c)
{
    QString joined;
    for (qint32 i = 0; i < c.ListCount(); ++i) {
        const QString entry = c.List(i);
        if (!entry.isEmpty())
            appendJoined(joined, entry);
    }
    return joined;
}

// Colours travel as signed 32-bit decimals (system colours are negative).
QString colorText(OleColor c)
{
    // The cast keeps the bits, so a colour with the top bit set prints negative, e.g. 0x80000005
    // as -2147483643.
    return QString::number(static_cast<qint32>(c));
}

OleColor colorFromText(const QString& text)
{
    bool ok = false;
    // The text is read in the C locale and rounded half to even, so "2.5" gives 2; a text that is
    // not a number raises a type mismatch.
    const double v = automation::roundHalfEven(QLocale::c().toDouble(text.trimmed(), &ok));
    if (!ok)
        automation::raise(automation::ErrTypeMismatch);
    // The accepted range runs from the lowest signed to the highest unsigned 32-bit value, so both
    // forms colorText could write fit; anything else, NaN included, raises an overflow.
    if (!(v >= -2147483648.0 && v <= 4294967295.0))
        automation::raise(automation::ErrOverflow);
    // Going through 64 bits lets a negative text such as "-5" wrap to the same bits colorText
    // wrote for it.
    return static_cast<OleColor>(static_cast<qint64>(v));
}

QString itemText(const scripting::Dictionary& cln, const QString& key)
{
    return cln.Item(key).toString();
}

// The values a control carries, in reading order (lines top to bottom, selected
// entries first to last); nullopt for a control whose kind carries none.
std::optional<QStringList> controlValues(const ControlAdapter& c, const QString& prop)
{
    // An explicit prop wins over the control's kind, and each of these four gives exactly one
    // value.
    if (prop == QLatin1String("BackColor"))
        return QStringList{colorText(c.BackColor())};
    if (prop == QLatin1String("Caption"))
        return QStringList{c.Caption()};
    // ItemData reads the data of the entry at the current list index.
    if (prop == QLatin1String("ItemData"))
        return QStringList{QString::number(c.ItemData(c.ListIndex()))};
    if (prop == QLatin1String("List"))
        return QStringList{nonEmptyEntries(c)};
    const QString kind = c.TypeName();
    if (kind == QLatin1String("TextBox")) {
        // A single-line box gives its text even when empty, so a blank is stored too; a multi-line
        // box gives one value per line and, when empty, an empty list, not nullopt.
        if (!c.MultiLine())
            return QStringList{c.Text()};
        const QString text = c.Text();
        return text.isEmpty() ? QStringList{} : text.split(CrLf);
    }
    if (kind == QLatin1String("ComboBox"))
        return QStringList{c.Text()};
    // Only the state 1 reads as true; 0 and any other state read as false.
    if (kind == QLatin1String("CheckBox"))
        return QStringList{automation::boolText(c.Value().toInt() == 1)};
    if (kind == QLatin1String("OptionButton"))
        return QStringList{automation::boolText(c.Value().toBool())};
    // The selected entries in index order; with none selected the list is empty, which still
    // counts as a value list.
    if (kind == QLatin1String("ListBox")) {
        QStringList selected;
        for (qint32 i = 0; i < c.ListCount(); ++i) {
            if (c.Selected(i))
                selected.append(c.List(i));
        }
        return selected;
    }
    // Any other kind carries no value, and the callers skip the control.
    return std::nullopt;
}

// Adds key with v when the dictionary lacks it.
void record(scripting::Dictionary& cln, const QString& key, const QString& v)
{
    // An existing key keeps its value, so the first write wins.
    if (!cln.Exists(key))
        cln.Add(key, v);
}

// Appends the separator and v to the key's entry, or adds key with v.
void recordAppend(scripting::Dictionary& cln, const QString& key, const QString& v)
{
    // E.g. a key holding "a" and v "b" becomes "a`b".
    if (cln.Exists(key))
        cln.setItem(key, itemText(cln, key) + ListSeparator + v);
    else
        cln.Add(key, v);
}

} // namespace

// ---------------------------------------------------------------------------------
// Form controls

void ContextCls::ExtractTagsFromForm(const QString& TagName, const FormControls& myFrm)
{
    // t.at marks the step reached; any exception is caught below and handed to report with the
    // trap, so nothing reaches the caller.
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/ExtractTagsFromForm"));
    try {
        // The values are gathered first, in the order they are added, and replace the
        // tag only once every control has been read.
        t.at(10);
        QList<std::pair<QString, QString>> values;
        const QList<QWidget*> controls = myFrm.controls();
        for (QWidget* w : controls) {
            t.at(20);
            const ControlAdapter c(w);
            const QString id = ControlIdParam(c);
            if (id.isEmpty())
                continue;
            t.at(30);
            // Added last to first, so that the first line or entry becomes instance 1.
            if (const auto read = controlValues(c, ControlPropParam(c))) {
                // For a multi-line box with lines "x" and "y", the pairs go in as (id, "y") and
                // then (id, "x").
                for (qsizetype i = read->size() - 1; i >= 0; --i)
                    values.append({id, read->at(i)});
            }
        }

        t.at(40);
        // Removing the tag only after the loop means a throw while reading the controls leaves the
        // stored tag as it was.
        Remove(TagName);
        for (const auto& [id, value] : std::as_const(values))
            Add(TagName, id, value, 4, QString());
    } catch (...) {
        report(t);
    }
}

void ContextCls::ExtractTagsFromFormToCollection(const QString& TagName, const FormControls& myFrm,
                                                 scripting::Dictionary& cln, bool& changed)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/ExtractTagsFromFormToCollection"));
    try {
        t.at(10);
        const QList<QWidget*> controls = myFrm.controls();
        for (QWidget* w : controls) {
            t.at(20);
            const ControlAdapter c(w);
            const QString id = ControlIdParam(c);
            if (id.isEmpty())
                continue;
            // An id with a dot already names its tag, e.g. "View.Rows"; a bare "Rows" under
            // TagName "Grid" becomes the key "Grid.Rows".
            const QString key = id.contains(u'.') ? id : TagName + u'.' + id;
            const QString prop = ControlPropParam(c);
            t.at(30);
            // An ItemData control with no entry chosen is skipped, and its key in the dictionary
            // stays untouched.
            if (prop == QLatin1String("ItemData") && c.ListIndex() <= -1)
                continue;
            const auto read = controlValues(c, prop);
            if (!read)
                continue;
            // A ListBox with "a" and "c" selected gives "a`c"; an empty value list gives an empty
            // text, which is still stored.
            QString value;
            for (const QString& v : *read)
                appendJoined(value, v);
            t.at(40);
            // changed becomes true only when the key is new or its text differs; it is never reset
            // here.
            setScrDictionaryVal(cln, key, value, changed);
        }
    } catch (...) {
        report(t);
    }
}

void ContextCls::PopulateFormFromTags(const QString& TagName, const FormControls& myFrm, scripting::Dictionary& cln)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/PopulateFormFromTags"));
    try {
        t.at(10);
        const QList<QWidget*> controls = myFrm.controls();
        for (QWidget* w : controls) {
            t.at(20);
            ControlAdapter c(w);
            QString id = ControlIdParam(c);
            if (id.isEmpty())
                continue;
            QString tag = TagName;
            // The id is split at its first dot: "View.Rows" reads id "Rows" of tag "View", and the
            // dictionary key is rebuilt from the parts.
            const qsizetype dot = id.indexOf(u'.');
            if (dot >= 0) {
                tag = id.left(dot);
                id = id.mid(dot + 1);
            }
            const QString key = tag + u'.' + id;
            const QString prop = ControlPropParam(c);
            const QString kind = c.TypeName();

            t.at(30);
            // BackColor alone checks Exists before it reads, so a missing setting leaves both the
            // colour and the dictionary as they were.
            if (prop == QLatin1String("BackColor")) {
                if (!Exists(tag, id))
                    continue; // nothing stored: the control keeps its colour
                const QString stored = Value(tag, id);
                // colorFromText raises on text that is not a number or is out of range, and the
                // catch below then ends the pass for every control that follows.
                c.setBackColor(colorFromText(stored));
                record(cln, key, stored);
            } else if (prop == QLatin1String("Caption")) {
                const QString stored = Value(tag, id);
                // An empty stored caption leaves the control's caption unchanged and records
                // nothing.
                if (!stored.isEmpty()) {
                    c.setCaption(stored);
                    record(cln, key, stored);
                }
            } else if (prop == QLatin1String("ItemData")) {
                if (c.ListCount() > 0) {
                    const QString s = Value(tag, id);
                    // The scan runs from the last entry down, so with data 5 at entries 1 and 3,
                    // entry 1 stays selected and the dictionary receives "5`5".
                    for (qint32 i = c.ListCount() - 1; i >= 0; --i) {
                        if (QString::number(c.ItemData(i)) == s) {
                            c.setListIndex(i);
                            recordAppend(cln, key, s);
                        }
                    }
                }
            } else if (prop == QLatin1String("List")) {
                // The list is filled afresh, so that a form can be populated again.
                c.ClearList();
                QString joined;
                // The stored instances are walked in order with MoveFirst, Eof, Read and MoveNext.
                MoveFirst(tag, id);
                while (!Eof(tag, id)) {
                    const QString v = Read(tag, id).toString();
                    c.AddItem(v);
                    appendJoined(joined, v);
                    MoveNext(tag, id);
                }
                // setItem replaces whatever the dictionary held for the key, unlike record, which
                // keeps the first value.
                cln.setItem(key, joined);
            } else if (kind == QLatin1String("TextBox") && c.MultiLine()) {
                // The box is emptied first, then each stored line is appended after a CR LF; e.g.
                // "x" and "y" give "x\r\ny".
                c.setText(QString());
                MoveFirst(tag, id);
                while (!Eof(tag, id)) {
                    QString text = c.Text();
                    if (!text.isEmpty())
                        text += CrLf;
                    text += Read(tag, id).toString();
                    c.setText(text);
                    if (!cln.Exists(key))
                        cln.Add(key, c.Text());
                    MoveNext(tag, id);
                }
            } else if (kind == QLatin1String("TextBox")) {
                c.setText(Value(tag, id));
                record(cln, key, c.Text());
            } else if (kind == QLatin1String("ComboBox")) {
                const QString s = Value(tag, id);
                // Entries are matched by text, scanning downward, so the lowest matching index
                // stays selected; the stored text goes into the edit part only when the key is
                // still absent afterwards and the Style is not 2.
                if (c.ListCount() > 0) {
                    for (qint32 i = c.ListCount() - 1; i >= 0; --i) {
                        if (c.List(i) == s) {
                            c.setListIndex(i);
                            recordAppend(cln, key, s);
                        }
                    }
                    if (!cln.Exists(key) && c.Style() != 2)
                        c.setText(s);
                } else if (c.Style() != 2) {
                    c.setText(s);
                }
            } else if (kind == QLatin1String("CheckBox")) {
                const QString s = Value(tag, id);
                // Only the exact text "True" checks the box (value 1); any other text, "true"
                // included, clears it.
                c.setValue(qint32(s == QLatin1String("True") ? 1 : 0));
                record(cln, key, s);
            } else if (kind == QLatin1String("OptionButton")) {
                const QString s = Value(tag, id);
                c.setValue(s == QLatin1String("True"));
                // The message loop gets a turn after the option button is set and before the value
                // is recorded.
                forms::yield();
                record(cln, key, s);
            } else if (kind == QLatin1String("ListBox")) {
                // Every entry is deselected first, so only stored values end up selected.
                for (qint32 i = c.ListCount() - 1; i >= 0; --i)
                    c.setSelected(i, false);
                MoveFirst(tag, id);
                while (!Eof(tag, id)) {
                    const QString v = Read(tag, id).toString();
                    // Each stored value selects every entry with that text and is appended to the
                    // key once per match.
                    for (qint32 i = c.ListCount() - 1; i >= 0; --i) {
                        if (c.List(i) == v) {
                            c.setSelected(i, true);
                            recordAppend(cln, key, v);
                        }
                    }
                    MoveNext(tag, id);
                }
            }
        }
    } catch (...) {
        report(t);
    }
}

// ---------------------------------------------------------------------------------
// Settings dictionaries

void ContextCls::setScrDictionaryVal(scripting::Dictionary& cln, const QString& Key, const QVariant& val,
                                     bool& changed)
{
    // Values are compared and stored as plain text, so an item whose text is equal is left alone
    // and changed is not touched.
    const QString text = contextvalues::plainText(val);
    if (cln.Exists(Key)) {
        if (itemText(cln, Key) == text)
            return;
        cln.setItem(Key, text);
    } else {
        cln.Add(Key, text);
    }
    // Only ever set, never cleared here, so it collects changes over many calls.
    changed = true;
}

void ContextCls::BuildFromCollection(const QString& TagName, scripting::Dictionary& cln)
{
    automation::Trap t(QStringLiteral("Grenlow/ContextCls/BuildFromCollection"));
    try {
        t.at(10);
        const QStringList keys = cln.Keys();
        for (const QString& key : keys) {
            t.at(20);
            // A key "View.Rows" goes to tag "View", id "Rows"; a key without a dot goes to
            // TagName; "a.b.c" gives tag "a", id "b.c".
            QString tag = TagName;
            QString id = key;
            const qsizetype dot = key.indexOf(u'.');
            if (dot >= 0) {
                tag = key.left(dot);
                id = key.mid(dot + 1);
            }
            t.at(30);
            const QString text = contextvalues::plainText(cln.Item(key));
            // A text without the separator, even an empty one, is added as a single value.
            if (!text.contains(ListSeparator)) {
                Add(tag, id, text, 1, QString());
                continue;
            }
            t.at(40);
            // E.g. "a`b`c" gives three parts, added as c, b and then a, each with n = 3; an empty
            // part between two separators is added as an empty value.
            const QStringList parts = text.split(ListSeparator);
            const qint16 n = automation::toInt16(parts.size());
            for (qsizetype i = parts.size() - 1; i >= 0; --i)
                Add(tag, id, parts[i], n, QString());
        }
    } catch (...) {
        report(t);
    }
}

} // namespace grenlow
