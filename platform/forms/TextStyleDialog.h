#pragma once
// The text-style dialog: one text style with its shadow depths, font, text, highlight
// and shadow colours, shown over a sample text. It is modal through Modal.h, so a test
// answers it from the queue; its colour buttons open the colour dialog (ColorDialog.h)
// on the colour they set.
//
// The caller hands the dialog its values (setValues), the list of style codes with
// their names, the part name it is for and the sample text, shows it (showModal) and
// reads the values back (values). OK keeps what the user set; Cancel, Escape and the
// close box put back the values the dialog was given, so storing the values after a
// cancel changes nothing.

#include "platform/automation/Export.h"

#include <QColor>
#include <QDialog>
#include <QList>
#include <QPair>
#include <QString>

class QComboBox;
class QDoubleSpinBox;

class QLabel;
class QPushButton;
class QSpinBox;

namespace forms {

struct TextStyleValues {
    qint16 textStyle = 0;
    qint16 shadowXDepth = 0;
    qint16 shadowYDepth = 0;
    QString fontName;
    double fontSize = 8;
    quint32 textColor = 0;    // 0x00BBGGRR
    quint32 hiliteColor = 0;
    quint32 shadowColor = 0;
    bool operator==(const TextStyleValues&) const = default;
};

class LUMORI_EXPORT TextStyleDialog : public QDialog {
    Q_OBJECT
public:
    explicit TextStyleDialog(QWidget* owner = nullptr);

    // Codes and names of the styles offered, in order.
    void setStyles(const QList<QPair<qint32, QString>>& styles);
    void setPartName(const QString& part);
    void setSampleText(const QString& text);
    void setValues(const TextStyleValues& v);
    TextStyleValues values() const;

    // Shows the dialog modally; true when the user pressed OK.
    bool showModal();

    QComboBox* cmbStyle = nullptr;
    QSpinBox* spnShadowX = nullptr;
    QSpinBox* spnShadowY = nullptr;
    QComboBox* cmbFont = nullptr;
    QDoubleSpinBox* spnSize = nullptr;
    QPushButton* btnTextColor = nullptr;
    QPushButton* btnHiliteColor = nullptr;
    QPushButton* btnShadowColor = nullptr;
    QLabel* lblSample = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void done(int result) override;

private:
    void showColours();
    void updateSample();
    void pickColour(quint32& colour, const QString& title);

    TextStyleValues given_;
    TextStyleValues current_;
    QString sampleText_;
    bool accepted_ = false;
};

} // namespace forms
