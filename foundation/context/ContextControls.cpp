/*
 * ControlAdapter wraps one widget and answers control-style members by testing the widget's Qt
 * class with qobject_cast. Each member takes the branch for the widget's concrete type and raises
 * a no-such-member error when no branch fits. The list members share checkIndex, which relies on
 * ListCount, so a widget that is neither a QComboBox nor a QListWidget fails before any index is
 * used. Multi-line text is converted between CR LF and LF at the boundary. FormControls either
 * returns a fixed list or walks a form's widget tree through collect, which stops at composite
 * widgets.
 */
#include "foundation/context/ContextControls.h"

#include "platform/automation/Error.h"
#include "platform/forms/OleColor.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTextEdit>
#include <QToolButton>

namespace grenlow {

namespace {

// Error numbers raised below: 381 by checkIndex for an entry index outside the list, 383 when a
// drop-down list is given text none of its entries hold.
constexpr qint32 ErrInvalidArrayIndex = 381;
constexpr qint32 ErrReadOnlyProperty = 383;

QString toCrLf(QString text)
{
    // Normalising first keeps existing pairs from doubling: "a\r\nb\nc" becomes "a\nb\nc" and then
    // "a\r\nb\r\nc"; without this step the first break would turn into "\r\r\n".
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    text.replace(u'\n', QStringLiteral("\r\n"));
    return text;
}

QString fromCrLf(QString text)
{
    // Only CR LF pairs are reduced; a lone CR stays in the text.
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    return text;
}

// Composite controls whose inner widgets are not controls of the form.
bool isLeafControl(const QWidget* w)
{
    // A QGroupBox, a QLabel or a plain container widget is not matched here, so collect descends
    // into it.
    return qobject_cast<const QComboBox*>(w) || qobject_cast<const QLineEdit*>(w)
           || qobject_cast<const QTextEdit*>(w) || qobject_cast<const QPlainTextEdit*>(w)
           || qobject_cast<const QAbstractItemView*>(w) || qobject_cast<const QAbstractButton*>(w)
           || qobject_cast<const QAbstractSpinBox*>(w);
}

void collect(const QObject* parent, QList<QWidget*>& out)
{
    // The walk is pre-order: a widget is appended before its own children. Non-widget children
    // such as layouts are skipped.
    for (QObject* child : parent->children()) {
        auto* w = qobject_cast<QWidget*>(child);
        if (!w)
            continue;
        out.append(w);
        if (!isLeafControl(w))
            collect(w, out);
    }
}

} // namespace

ControlAdapter::ControlAdapter(QWidget* widget) : w_(widget)
{
    // A null widget is refused here, so every other member can dereference w_ without a check.
    if (!w_)
        automation::raise(automation::ErrObjectNotSet);
}

void ControlAdapter::unsupported(const char* member) const
{
    // The member is named with the control kind, for example "ComboBox.Caption".
    automation::raise(automation::ErrNoSuchMember, TypeName() + u'.' + QLatin1String(member));
}

void ControlAdapter::checkIndex(qint32 index) const
{
    // ListCount raises for widgets without a list, so once this returns, the widget is a QComboBox
    // or QListWidget. List, ItemData and setItemData rely on that to cast without checking.
    if (index < 0 || index >= ListCount())
        automation::raise(ErrInvalidArrayIndex, TypeName(), QStringLiteral("Invalid property array index"));
}

QString ControlAdapter::TypeName() const
{
    if (qobject_cast<QRadioButton*>(w_))
        return QStringLiteral("OptionButton");
    if (qobject_cast<QCheckBox*>(w_))
        return QStringLiteral("CheckBox");
    if (qobject_cast<QPushButton*>(w_) || qobject_cast<QToolButton*>(w_))
        return QStringLiteral("CommandButton");
    if (qobject_cast<QLineEdit*>(w_) || qobject_cast<QTextEdit*>(w_) || qobject_cast<QPlainTextEdit*>(w_))
        return QStringLiteral("TextBox");
    if (qobject_cast<QComboBox*>(w_))
        return QStringLiteral("ComboBox");
    if (qobject_cast<QListWidget*>(w_))
        return QStringLiteral("ListBox");
    if (qobject_cast<QLabel*>(w_))
        return QStringLiteral("Label");
    if (qobject_cast<QGroupBox*>(w_))
        return QStringLiteral("Frame");
    // Widgets of other classes report their Qt class name, for example "QSlider".
    return QString::fromLatin1(w_->metaObject()->className());
}

QString ControlAdapter::Tag() const
{
    return w_->property("Tag").toString();
}

OleColor ControlAdapter::BackColor() const
{
    // The palette colour of the background role is reported even when the widget does not fill its
    // background.
    return forms::fromQColor(w_->palette().color(w_->backgroundRole()));
}

// A system colour is the one of the widget's class in the application palette.
void ControlAdapter::setBackColor(OleColor color)
{
    const QColor c = forms::toQColor(color, QApplication::palette(w_));
    QPalette pal = w_->palette();
    pal.setColor(w_->backgroundRole(), c);
    w_->setPalette(pal);
    // Without auto-fill, many widgets do not paint the palette background, so the new colour would
    // not show.
    w_->setAutoFillBackground(true);
}

QString ControlAdapter::Caption() const
{
    if (auto* l = qobject_cast<QLabel*>(w_))
        return l->text();
    if (auto* b = qobject_cast<QAbstractButton*>(w_))
        return b->text();
    if (auto* g = qobject_cast<QGroupBox*>(w_))
        return g->title();
    // A top-level window falls back to its title. This is tested after the typed widgets, so a
    // top-level label still reports its text.
    if (w_->isWindow())
        return w_->windowTitle();
    unsupported("Caption");
}

void ControlAdapter::setCaption(const QString& text)
{
    if (auto* l = qobject_cast<QLabel*>(w_))
        l->setText(text);
    else if (auto* b = qobject_cast<QAbstractButton*>(w_))
        b->setText(text);
    else if (auto* g = qobject_cast<QGroupBox*>(w_))
        g->setTitle(text);
    else if (w_->isWindow())
        w_->setWindowTitle(text);
    else
        unsupported("Caption");
}

qint32 ControlAdapter::ListCount() const
{
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->count();
    if (auto* l = qobject_cast<QListWidget*>(w_))
        return l->count();
    unsupported("ListCount");
}

QString ControlAdapter::List(qint32 index) const
{
    checkIndex(index);
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->itemText(index);
    // Only a QListWidget can reach here; see checkIndex.
    return qobject_cast<QListWidget*>(w_)->item(index)->text();
}

qint32 ControlAdapter::ListIndex() const
{
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->currentIndex();
    if (auto* l = qobject_cast<QListWidget*>(w_))
        return l->currentRow();
    unsupported("ListIndex");
}

void ControlAdapter::setListIndex(qint32 index)
{
    // -1 is accepted and clears the current entry, so with 3 entries the values -1 to 2 pass.
    // ListCount also raises first for non-list widgets, which makes the else branch a QListWidget.
    if (index < -1 || index >= ListCount())
        automation::raise(automation::ErrInvalidProperty, TypeName() + QStringLiteral(".ListIndex"));
    if (auto* c = qobject_cast<QComboBox*>(w_))
        c->setCurrentIndex(index);
    else
        qobject_cast<QListWidget*>(w_)->setCurrentRow(index);
}

qint32 ControlAdapter::ItemData(qint32 index) const
{
    checkIndex(index);
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->itemData(index, Qt::UserRole).toInt();
    return qobject_cast<QListWidget*>(w_)->item(index)->data(Qt::UserRole).toInt();
}

void ControlAdapter::setItemData(qint32 index, qint32 data)
{
    checkIndex(index);
    if (auto* c = qobject_cast<QComboBox*>(w_))
        c->setItemData(index, data, Qt::UserRole);
    else
        qobject_cast<QListWidget*>(w_)->item(index)->setData(Qt::UserRole, data);
}

bool ControlAdapter::Selected(qint32 index) const
{
    auto* l = qobject_cast<QListWidget*>(w_);
    // The type test comes before checkIndex so that a combo box, which has a ListCount, still gets
    // the no-such-member error rather than an index check.
    if (!l)
        unsupported("Selected");
    checkIndex(index);
    return l->item(index)->isSelected();
}

void ControlAdapter::setSelected(qint32 index, bool selected)
{
    auto* l = qobject_cast<QListWidget*>(w_);
    if (!l)
        unsupported("Selected");
    checkIndex(index);
    l->item(index)->setSelected(selected);
}

void ControlAdapter::AddItem(const QString& text)
{
    if (auto* c = qobject_cast<QComboBox*>(w_))
        c->addItem(text);
    else if (auto* l = qobject_cast<QListWidget*>(w_))
        l->addItem(text);
    else
        unsupported("AddItem");
}

void ControlAdapter::ClearList()
{
    if (auto* c = qobject_cast<QComboBox*>(w_))
        c->clear();
    else if (auto* l = qobject_cast<QListWidget*>(w_))
        l->clear();
    else
        unsupported("Clear");
}

qint32 ControlAdapter::Style() const
{
    // An editable combo box gives 0 and a non-editable one gives 2.
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->isEditable() ? 0 : 2;
    unsupported("Style");
}

QString ControlAdapter::Text() const
{
    if (auto* e = qobject_cast<QLineEdit*>(w_))
        return e->text();
    // Only the multi-line editors convert line ends; QLineEdit text is returned as is.
    if (auto* t = qobject_cast<QTextEdit*>(w_))
        return toCrLf(t->toPlainText());
    if (auto* p = qobject_cast<QPlainTextEdit*>(w_))
        return toCrLf(p->toPlainText());
    if (auto* c = qobject_cast<QComboBox*>(w_))
        return c->currentText();
    unsupported("Text");
}

void ControlAdapter::setText(const QString& text)
{
    if (auto* e = qobject_cast<QLineEdit*>(w_)) {
        e->setText(text);
    } else if (auto* t = qobject_cast<QTextEdit*>(w_)) {
        t->setPlainText(fromCrLf(text));
    } else if (auto* p = qobject_cast<QPlainTextEdit*>(w_)) {
        p->setPlainText(fromCrLf(text));
    } else if (auto* c = qobject_cast<QComboBox*>(w_)) {
        if (c->isEditable()) {
            // An editable combo box accepts any text, whether or not an entry holds it.
            c->setEditText(text);
        } else {
            // A drop-down list takes only the text of one of its entries.
            const int i = c->findText(text, Qt::MatchExactly | Qt::MatchCaseSensitive);
            // The match is exact and case-sensitive, so "apple" does not select an entry "Apple".
            if (i < 0)
                automation::raise(ErrReadOnlyProperty, TypeName(), QStringLiteral("'Text' property is read-only"));
            c->setCurrentIndex(i);
        }
    } else {
        unsupported("Text");
    }
}

bool ControlAdapter::MultiLine() const
{
    if (qobject_cast<QLineEdit*>(w_))
        return false;
    if (qobject_cast<QTextEdit*>(w_) || qobject_cast<QPlainTextEdit*>(w_))
        return true;
    unsupported("MultiLine");
}

QVariant ControlAdapter::Value() const
{
    if (auto* r = qobject_cast<QRadioButton*>(w_))
        return r->isChecked();
    if (auto* c = qobject_cast<QCheckBox*>(w_)) {
        switch (c->checkState()) {
        case Qt::Unchecked: return qint32(0);
        case Qt::Checked: return qint32(1);
        // Qt::PartiallyChecked is the only remaining state and maps to 2.
        default: return qint32(2);
        }
    }
    unsupported("Value");
}

void ControlAdapter::setValue(const QVariant& value)
{
    if (auto* r = qobject_cast<QRadioButton*>(w_)) {
        const bool on = value.toBool();
        // Turning a button on, or turning off one that is unchecked or not auto-exclusive, goes
        // straight through setChecked.
        if (!on && r->isChecked() && r->autoExclusive()) {
            // An option button can be switched off directly, as its group allows none set.
            r->setAutoExclusive(false);
            r->setChecked(false);
            r->setAutoExclusive(true);
        } else {
            r->setChecked(on);
        }
    } else if (auto* c = qobject_cast<QCheckBox*>(w_)) {
        bool ok = false;
        const int v = value.toInt(&ok);
        // A value that does not convert to an integer, or lies outside 0 to 2, raises an
        // invalid-property error before the box is touched.
        if (!ok || v < 0 || v > 2)
            automation::raise(automation::ErrInvalidProperty, TypeName() + QStringLiteral(".Value"));
        // Tristate is switched on only when 2 is asked for; setting 0 or 1 later leaves it on.
        if (v == 2)
            c->setTristate(true);
        c->setCheckState(v == 0 ? Qt::Unchecked : v == 1 ? Qt::Checked : Qt::PartiallyChecked);
    } else {
        unsupported("Value");
    }
}

// form_ is a QPointer, so it reads null once the form is destroyed, and controls() then raises.
FormControls::FormControls(QWidget* form) : form_(form), isForm_(true) {}

// isForm_ keeps its false default, so controls() returns this list unchanged.
FormControls::FormControls(QList<QWidget*> controls) : list_(std::move(controls)) {}

QList<QWidget*> FormControls::controls() const
{
    if (!isForm_)
        return list_;
    if (!form_)
        automation::raise(automation::ErrObjectNotSet);
    QList<QWidget*> out;
    // The form itself is not included, only the widgets below it.
    collect(form_, out);
    return out;
}

} // namespace grenlow
