// Window placement: the host keeps the place, size and state of its windows from one
// run to the next in the per-user settings of ApplicationName, section "WindowState",
// under keys made of the form's name ("frmMain_WindowState", "frmMain_left", ...).
// The state is 0 normal, 1 minimised, 2 maximised; place and size are the outer
// window's, in twips, and are written only while the form is normal.
//
// A restored place is kept on the screens there are now: a window that would lie
// (partly) outside every screen's available area is fitted into the nearest one.
#include "controls/fundamentals/Fundamentals.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Twips.h"
#include "platform/settings/Settings.h"

#include <QGuiApplication>
#include <QLocale>
#include <QRegion>
#include <QScreen>
#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace tessaly {

namespace {

const QString Source = QStringLiteral("Tessaly/Fundamentals/");
const QString Section = QStringLiteral("WindowState");

enum FormWindowState : qint16 { StateNormal = 0, StateMinimized = 1, StateMaximized = 2 };

const QString KeyState = QStringLiteral("_WindowState");
// The keys of the outer window's place and size, in the order moveForm takes them.
const QString PlaceKeys[4] = {QStringLiteral("_left"), QStringLiteral("_top"), QStringLiteral("_width"),
                              QStringLiteral("_height")};

QWidget& requireForm(QWidget* form)
{
    if (!form)
        automation::raise(automation::ErrObjectNotSet);
    return *form;
}

qint16 windowStateOf(const QWidget& form)
{
    const Qt::WindowStates s = form.windowState();
    if (s & Qt::WindowMinimized)
        return StateMinimized;
    if (s & (Qt::WindowMaximized | Qt::WindowFullScreen))
        return StateMaximized;
    return StateNormal;
}

void setWindowStateOf(QWidget& form, qint16 state)
{
    const Qt::WindowStates others =
        form.windowState() & ~(Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen);
    switch (state) {
    case StateNormal:
        form.setWindowState(others);
        break;
    case StateMinimized:
        form.setWindowState(others | Qt::WindowMinimized);
        break;
    case StateMaximized:
        form.setWindowState(others | Qt::WindowMaximized);
        break;
    default:
        automation::raise(automation::ErrInvalidProperty);
    }
}

// A stored number; nothing for a missing value or one that is no number.
std::optional<double> numberOf(const QString& text)
{
    const QString s = text.trimmed();
    if (s.isEmpty())
        return std::nullopt;
    bool ok = false;
    double v = s.toDouble(&ok);
    if (!ok)
        v = QLocale::system().toDouble(s, &ok);
    if (!ok || !std::isfinite(v))
        return std::nullopt;
    return v;
}

// The value as a single-precision number; error 6 outside its range.
float toSingle(double v)
{
    if (std::fabs(v) > double(std::numeric_limits<float>::max()))
        automation::raise(automation::ErrOverflow);
    return float(v);
}

// Twips to pixels, within the positions a window can take.
int pixelsOf(double twips)
{
    constexpr double Limit = 16777215.0;
    return int(std::lround(std::clamp(twips / forms::TwipsPerPixel, -Limit, Limit)));
}

// A single-precision value as the stored text.
QString numberText(double v) { return QString::number(float(v), 'g', 7); }

// The outer rectangle fitted into the available screens: kept as it is while it
// lies within them; otherwise shrunk to the nearest screen's available area and
// moved into it.
QRect keepOnScreens(const QRect& outer)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return outer;
    QRegion available;
    for (const QScreen* s : screens)
        available += s->availableGeometry();
    if (QRegion(outer).subtracted(available).isEmpty())
        return outer;

    // The screen that holds most of the window, or the one nearest to its centre.
    const QScreen* best = nullptr;
    qint64 bestArea = 0;
    for (const QScreen* s : screens) {
        const QRect common = s->availableGeometry().intersected(outer);
        const qint64 area = common.isEmpty() ? 0 : qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = s;
        }
    }
    if (!best) {
        qint64 bestDistance = -1;
        const QPoint centre = outer.center();
        for (const QScreen* s : screens) {
            const QRect a = s->availableGeometry();
            const qint64 dx = centre.x() < a.left() ? a.left() - centre.x()
                            : centre.x() > a.right() ? centre.x() - a.right() : 0;
            const qint64 dy = centre.y() < a.top() ? a.top() - centre.y()
                            : centre.y() > a.bottom() ? centre.y() - a.bottom() : 0;
            const qint64 distance = dx * dx + dy * dy;
            if (bestDistance < 0 || distance < bestDistance) {
                bestDistance = distance;
                best = s;
            }
        }
    }
    const QRect a = best->availableGeometry();
    const int w = std::min(outer.width(), a.width());
    const int h = std::min(outer.height(), a.height());
    const int x = std::clamp(outer.x(), a.left(), a.left() + a.width() - w);
    const int y = std::clamp(outer.y(), a.top(), a.top() + a.height() - h);
    return QRect(x, y, w, h);
}

// The form's Move with the outer place and size in twips.
void moveForm(QWidget& form, double left, double top, double width, double height)
{
    QRect outer(pixelsOf(left), pixelsOf(top), std::max(1, pixelsOf(width)), std::max(1, pixelsOf(height)));
    if (!form.isWindow()) {
        form.setGeometry(outer);
        return;
    }
    outer = keepOnScreens(outer);
    // The window's frame is part of the stored size.
    const QSize frame = form.frameGeometry().size() - form.geometry().size();
    form.resize(std::max(1, outer.width() - frame.width()), std::max(1, outer.height() - frame.height()));
    form.move(outer.topLeft());
}

} // namespace

void Fundamentals::SaveWindowPositionAndSize(QWidget* Form)
{
    automation::Trap t(Source + QStringLiteral("SaveWindowPositionAndSize"));
    try {
        t.at(10);
        QWidget& form = requireForm(Form);
        const QString name = form.objectName();
        const QRect outer = form.isWindow() ? form.frameGeometry() : form.geometry();
        const qint16 state = windowStateOf(form);
        t.at(20);
        settings::saveSetting(applicationName_, Section, name + KeyState, QString::number(state));
        t.at(30);
        if (state != StateNormal)
            return;
        t.at(40);
        const int place[4] = {outer.x(), outer.y(), outer.width(), outer.height()};
        for (int i = 0; i < 4; ++i)
            settings::saveSetting(applicationName_, Section, name + PlaceKeys[i],
                                  numberText(forms::pixelsToTwips(place[i])));
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::RestoreWindowPositionAndSize(QWidget* Form)
{
    automation::Trap t(Source + QStringLiteral("RestoreWindowPositionAndSize"));
    try {
        t.at(10);
        QWidget& form = requireForm(Form);
        const QString name = form.objectName();
        const std::optional<double> state =
            numberOf(settings::getSetting(applicationName_, Section, name + KeyState));
        if (!state)
            return;
        t.at(20);
        const qint16 st = automation::toInt16(*state);
        setWindowStateOf(form, st);
        t.at(30);
        if (st != StateNormal)
            return;
        t.at(40);
        double place[4] = {};
        for (int i = 0; i < 4; ++i) {
            const auto v = numberOf(settings::getSetting(applicationName_, Section, name + PlaceKeys[i]));
            if (!v)
                return;
            place[i] = *v;
        }
        t.at(50);
        moveForm(form, toSingle(place[0]), toSingle(place[1]), toSingle(place[2]), toSingle(place[3]));
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

void Fundamentals::RestoreWindowNormalPositionAndSize(QWidget* Form)
{
    automation::Trap t(Source + QStringLiteral("RestoreWindowNormalPositionAndSize"));
    try {
        t.at(10);
        QWidget& form = requireForm(Form);
        const QString name = form.objectName();
        QStringList texts; // the place and size, then the state
        for (const QString& key : PlaceKeys)
            texts.append(settings::getSetting(applicationName_, Section, name + key));
        texts.append(settings::getSetting(applicationName_, Section, name + KeyState));
        // A form whose place was never stored keeps its place.
        for (const QString& text : texts)
            if (text.isEmpty())
                return;
        t.at(20);
        double values[5] = {};
        for (int i = 0; i < 5; ++i) {
            const std::optional<double> v = numberOf(texts.at(i));
            if (!v)
                automation::raise(automation::ErrTypeMismatch);
            values[i] = i < 4 ? toSingle(*v) : *v;
        }
        automation::toInt16(values[4]); // the state must be a 16-bit number; it is not used further
        t.at(30);
        if (windowStateOf(form) == StateNormal)
            moveForm(form, values[0], values[1], values[2], values[3]);
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::HexWhenNotPositive);
    }
}

} // namespace tessaly
