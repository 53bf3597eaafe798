// The usage guide: its pages come later; until then a request shows nothing.
#include "controls/fundamentals/Fundamentals.h"

namespace tessaly {

void Fundamentals::Tutorial(QWidget* form, const QString& formName, const QString& pastEvent, bool PlayRegardLess,
                            bool blnPlayOnceRegardless)
{
    Q_UNUSED(form);
    Q_UNUSED(formName);
    Q_UNUSED(pastEvent);
    Q_UNUSED(PlayRegardLess);
    Q_UNUSED(blnPlayOnceRegardless);
}

} // namespace tessaly
