// Help topics by context id. The help viewer comes later; until then a request is
// only recorded (helpRequests()).
#include "controls/fundamentals/Fundamentals.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Trap.h"

namespace tessaly {

void Fundamentals::HTMLShowTopicID(QWidget* owner, qint16 intHelpFile, const QString& strWindow, qint32 lngTopicID)
{
    automation::Trap t(QStringLiteral("Tessaly/Fundamentals/HTMLShowTopicID"));
    try {
        t.at(10);
        if (helpLocation_.isEmpty() || lngTopicID == 0)
            return;
        t.at(20);
        const qsizetype sep = helpLocation_.indexOf(QStringLiteral("::"));
        const QString file = sep >= 0 ? helpLocation_.left(sep) : helpLocation_;
        Q_UNUSED(owner);
        Q_UNUSED(intHelpFile);
        helpRequests_.append({file, strWindow, lngTopicID});
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
