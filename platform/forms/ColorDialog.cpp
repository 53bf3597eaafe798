/*
 * Shows Qt's colour dialog modally through execModal, recording what it showed so that a queued
 * answer can act on it. The chosen colour is copied into colour_ only on OK. queueColorChoice
 * queues such an answer.
 */
#include "platform/forms/ColorDialog.h"

#include "platform/forms/Modal.h"

#include <QColorDialog>
#include <QPointer>

namespace forms {

bool ColorDialog::ShowColor(QWidget* owner, const QString& title)
{
    QColorDialog dialog(owner);
    // The non-native dialog is a QColorDialog widget, which the queued answer's qobject_cast can
    // find and drive.
    dialog.setOption(QColorDialog::DontUseNativeDialog);
    dialog.setWindowTitle(title.isEmpty() ? QStringLiteral("Color") : title);
    dialog.setCurrentColor(toQColor(colour_));
    recordShown({dialog.windowTitle(), toQColor(colour_).name(), {QStringLiteral("OK"), QStringLiteral("Cancel")},
                 pendingAnswers() > 0});
    execModal(dialog);
    if (dialog.result() != QDialog::Accepted)
        return false;
    colour_ = fromQColor(dialog.selectedColor().isValid() ? dialog.selectedColor() : dialog.currentColor());
    return true;
}

void queueColorChoice(const QColor& colour)
{
    queueAnswer([colour](QWidget& w) {
        if (auto* d = qobject_cast<QColorDialog*>(&w)) {
            d->setCurrentColor(colour);
            d->accept();
        } else {
            w.close();
        }
    });
}

} // namespace forms
