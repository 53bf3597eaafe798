#pragma once
// The host's usage-guide object, as Fundamentals::Tutorial uses it. The host keeps
// its own index of the guide's pages (what it stores, and which page comes next for a
// form and event, are the host's) and hands the object to Fundamentals::discoveryObj.

#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QString>
#include <QVariant>

namespace tessaly {

class LUMORI_EXPORT IDiscoveryGuide : public automation::Object {
public:
    ~IDiscoveryGuide() override;

    QString typeName() const override { return QStringLiteral("DiscoveryGuide"); }

    // Whether the guide runs. It goes on for True (or -1) and for Null
    // (QVariant::fromValue(nullptr)); False, Empty (an invalid QVariant) and any other
    // value stop it.
    virtual QVariant isOn() = 0;

    // The number of the page to show for the form and event, 0 or less for none. The
    // answer is taken as a 16-bit integer (halves to even; outside the range is error
    // 6, Null error 94, a text that is no number error 13). key is six decimal digits
    // made from the form and event names.
    virtual QVariant Index(QString& key, QString& formName, QString& pastEvent) = 0;
};

} // namespace tessaly
