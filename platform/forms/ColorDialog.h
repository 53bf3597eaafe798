#pragma once
// The colour dialog (the common dialog's ShowColor): one dialog object per owner keeps
// the colour last chosen in it, black at first, and the next ShowColor starts from
// that colour. ShowColor is modal through execModal (Modal.h), so a test queues its
// answer: queueColorChoice(colour) picks a colour and presses OK; a close or Cancel
// answers "cancelled" and changes nothing. The dialog never starts from another
// control's colour unless the caller sets Color first.

#include "platform/automation/Export.h"
#include "platform/forms/OleColor.h"

#include <QColor>
#include <QString>

class QWidget;

namespace forms {

class LUMORI_EXPORT ColorDialog {
public:
    // The colour the next ShowColor starts from, and the one chosen last.
    OleColor Color() const { return colour_; }
    void Color(OleColor c) { colour_ = c; }
    // Shows the modal colour dialog; true when the user chose a colour (then Color()
    // holds it), false when cancelled or closed (Color() unchanged).
    bool ShowColor(QWidget* owner = nullptr, const QString& title = {});

private:
    OleColor colour_ = 0;
};

// Queues an answer for the next modal display: when it is a colour dialog, the colour
// is chosen and OK pressed; any other window is closed.
LUMORI_EXPORT void queueColorChoice(const QColor& colour);

} // namespace forms
