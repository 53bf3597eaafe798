/*
 * A fixed 32-pixel square widget that paints a framed "U" and passes an application-services
 * object and a development-environment flag on to the library-wide setters.
 */
#include "controls/fundamentals/UtilityFunctions.h"

#include "controls/fundamentals/Global.h"

#include <QPainter>
#include <QResizeEvent>

namespace tessaly {

namespace {
constexpr int SidePixels = 32;
}

UtilityFunctions::UtilityFunctions(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("UtilityFunctions"));
    // The fixed size, together with resizeEvent, keeps the control at 32 by 32 pixels however the
    // host lays it out.
    setFixedSize(SidePixels, SidePixels);
}

UtilityFunctions::~UtilityFunctions() = default;

void UtilityFunctions::Foundation(grenlow::IAppServices* services) { setLibraryFoundation(services); }

void UtilityFunctions::ReadProperties() { setRunningInDevelopment(InDevelopmentEnvironment()); }

void UtilityFunctions::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // Any other size, such as a host stretching it to 100 by 20, is undone after the base handler
    // has run.
    if (e->size() != QSize(SidePixels, SidePixels))
        resize(SidePixels, SidePixels);
}

void UtilityFunctions::paintEvent(QPaintEvent*)
{
    // A fixed picture: a small framed "U".
    QPainter p(this);
    p.fillRect(rect(), palette().color(QPalette::Button));
    p.setPen(palette().color(QPalette::Dark));
    // The rectangle is shrunk by one pixel so that the outline's right and bottom edges fall
    // inside the widget.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
    p.setPen(palette().color(QPalette::ButtonText));
    p.drawText(rect(), Qt::AlignCenter, QStringLiteral("U"));
}

} // namespace tessaly
