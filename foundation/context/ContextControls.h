#pragma once
// The controls of a form as the settings bridges see them.
//
// ControlAdapter gives a Qt widget a control kind and the members the bridges use,
// by name: its kind (TypeName) is "TextBox" (QLineEdit, or a multi-line QTextEdit /
// QPlainTextEdit), "ComboBox" (QComboBox), "CheckBox" (QCheckBox), "OptionButton"
// (QRadioButton), "ListBox" (QListWidget), "Label", "CommandButton", "Frame", or the
// widget's class name; its Tag is the widget's dynamic property "Tag". Item data of
// combo and list entries is the entry's Qt::UserRole data. A member that the kind
// does not have raises error 438; an entry index outside the list raises 381.
//
// FormControls is what the bridges walk: every widget below a form (pre-order, in the
// order of each parent's child list, so the order the widgets were added unless one
// was raised or lowered; without the inner parts of composite controls), or a
// collection of controls in its own order.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QWidget>

namespace grenlow {

class LUMORI_EXPORT ControlAdapter {
public:
    explicit ControlAdapter(QWidget* widget);

    QWidget* widget() const { return w_; }
    QString TypeName() const;
    QString Tag() const;

    OleColor BackColor() const;
    void setBackColor(OleColor color);
    QString Caption() const;
    void setCaption(const QString& text);

    // Lists (ComboBox, ListBox).
    qint32 ListCount() const;
    QString List(qint32 index) const;
    qint32 ListIndex() const;
    void setListIndex(qint32 index);
    qint32 ItemData(qint32 index) const;
    void setItemData(qint32 index, qint32 data);
    bool Selected(qint32 index) const;
    void setSelected(qint32 index, bool selected);
    void AddItem(const QString& text);
    void ClearList();
    // ComboBox: 2 for a drop-down list without an edit field, otherwise 0.
    qint32 Style() const;

    // Text (TextBox, ComboBox); lines of a multi-line text box are separated by CR LF.
    QString Text() const;
    void setText(const QString& text);
    bool MultiLine() const;

    // CheckBox: 0 unchecked, 1 checked, 2 grayed; OptionButton: a truth value.
    QVariant Value() const;
    void setValue(const QVariant& value);

private:
    [[noreturn]] void unsupported(const char* member) const;
    void checkIndex(qint32 index) const;

    QWidget* w_;
};

class LUMORI_EXPORT FormControls {
public:
    // Every control of the form (null: a form that enumerates nothing, error 91 on use).
    FormControls(QWidget* form);
    // A collection of controls, walked in its order.
    FormControls(QList<QWidget*> controls);

    // The controls in walking order; raises 91 for a null form.
    QList<QWidget*> controls() const;

private:
    QPointer<QWidget> form_;
    bool isForm_ = false;
    QList<QWidget*> list_;
};

} // namespace grenlow
