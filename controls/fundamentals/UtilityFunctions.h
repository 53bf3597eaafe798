#pragma once
// UtilityFunctions: an invisible carrier control. A host that needs the library's
// module routines to reach its application-services object without placing another
// control of the library hands the object to it through Foundation.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"
#include "platform/automation/Object.h"

#include <QWidget>

namespace tessaly {

class LUMORI_EXPORT UtilityFunctions : public QWidget, public automation::Object {
    Q_OBJECT
public:
    explicit UtilityFunctions(QWidget* parent = nullptr);
    ~UtilityFunctions() override;

    QString typeName() const override { return QStringLiteral("UtilityFunctions"); }

    // Write-only: makes the object the library-wide reference.
    void Foundation(grenlow::IAppServices* services);

    // Called by the host after placing the control (reading it from its form).
    void ReadProperties();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
};

} // namespace tessaly
