// The usage guide: short help pages that open by themselves when a form or an event
// asks for one and the host's guide index has a page for it. The pages are named
// "<form>_<event>_<n>.htm" and open in the help window "UsageGuide"; the host's
// guide object (discoveryObj) says whether the guide runs and which page comes next.
#include "controls/fundamentals/DiscoveryGuide.h"
#include "controls/fundamentals/Fundamentals.h"

#include "foundation/services/ErrorProtocol.h"
#include "platform/automation/Runtime.h"
#include "platform/automation/Trap.h"
#include "platform/forms/Yield.h"
#include "platform/scripting/TextStream.h"

#include <QPointer>
#include <limits>

namespace tessaly {

IDiscoveryGuide::~IDiscoveryGuide() = default;

namespace {

const QString Source = QStringLiteral("Tessaly/Fundamentals/");

// Ordinary guide pages for the life of one Fundamentals object.
constexpr qint32 OrdinaryPages = 4;

// The character's code in the Windows-1252 code page; "?" for characters it lacks.
int ansiCode(QChar c)
{
    const char16_t u = c.unicode();
    if (u < 0x80 || (u >= 0xA0 && u <= 0xFF))
        return u;
    static const QString high = [] {
        QByteArray bytes;
        for (int b = 0x80; b <= 0x9F; ++b)
            bytes.append(char(b));
        return scripting::decodeWindows1252(bytes);
    }();
    const qsizetype at = high.indexOf(c);
    return at >= 0 ? int(0x80 + at) : int('?');
}

// The guide goes on when the bitwise negation of isOn is zero or Null: for True (-1)
// and Null; False, Empty and any other value stop it.
bool guideGoesOn(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::Nullptr)
        return true;
    if (!v.isValid())
        return false;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool();
    if (automation::isNumberType(v))
        return automation::roundHalfEven(v.toDouble()) == -1.0;
    if (v.metaType().id() == QMetaType::QString) {
        const QString s = v.toString().trimmed();
        if (s.compare(QStringLiteral("True"), Qt::CaseInsensitive) == 0)
            return true;
        bool ok = false;
        const double d = s.toDouble(&ok);
        return ok && automation::roundHalfEven(d) == -1.0;
    }
    return false;
}

// The index's answer as a 16-bit integer.
qint16 pageNumber(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::Nullptr)
        automation::raise(94);
    if (!v.isValid())
        return 0;
    if (v.metaType().id() == QMetaType::Bool)
        return v.toBool() ? -1 : 0;
    if (automation::isNumberType(v))
        return automation::toInt16(v.toDouble());
    if (v.metaType().id() == QMetaType::QString) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        if (!ok)
            automation::raise(automation::ErrTypeMismatch);
        return automation::toInt16(d);
    }
    automation::raise(automation::ErrTypeMismatch);
}

// The host's guide object: "object not set" while there is none, "no such member"
// for an object of another kind.
IDiscoveryGuide& guideOf(const automation::ObjectPtr& obj)
{
    if (!obj)
        automation::raise(automation::ErrObjectNotSet);
    auto* guide = dynamic_cast<IDiscoveryGuide*>(obj.get());
    if (!guide)
        automation::raise(automation::ErrNoSuchMember);
    return *guide;
}

} // namespace

qint16 Fundamentals::PlayNext(const QString& formName, const QString& pastEvent)
{
    automation::Trap t(Source + QStringLiteral("PlayNext"));
    try {
        t.at(10);
        const QString s = (formName + u'_' + pastEvent).toLower();
        // Weights 7, 49, 343, 1, 7, ... by the character's position from 1.
        static constexpr qint64 weights[4] = {1, 7, 49, 343};
        qint64 sum = 0;
        for (qsizetype p = 1; p <= s.size(); ++p) {
            sum += qint64(ansiCode(s.at(p - 1))) * weights[p % 4];
            if (sum > std::numeric_limits<qint32>::max())
                automation::raise(automation::ErrOverflow);
        }
        t.at(20);
        const qint32 low = qint32(sum) & 0x7FFF;
        const qint32 v = low * low;
        QString key = QStringLiteral("%1").arg(v % 1000000, 6, 10, QLatin1Char('0'));
        t.at(30);
        IDiscoveryGuide& guide = guideOf(discovery_);
        QString form = formName;
        QString event = pastEvent;
        return pageNumber(guide.Index(key, form, event));
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::Decimal);
    }
}

void Fundamentals::Tutorial(QWidget* form, const QString& formName, const QString& pastEvent, bool PlayRegardLess,
                            bool blnPlayOnceRegardless)
{
    automation::Trap t(Source + QStringLiteral("Tutorial"));
    try {
        t.at(10);
        qint16 n = 0;
        if (PlayRegardLess) {
            n = 1;
        } else if (blnPlayOnceRegardless) {
            t.at(20);
            n = PlayNext(formName, pastEvent);
        } else {
            t.at(30);
            if (guideCount_ >= OrdinaryPages)
                return;
            t.at(40);
            if (!guideGoesOn(guideOf(discovery_).isOn()))
                return;
            t.at(50);
            n = PlayNext(formName, pastEvent);
        }
        t.at(60);
        if (n <= 0)
            return;

        t.at(70);
        const QPointer<QWidget> caller(form);
        if (form)
            form->repaint();
        forms::yield();

        t.at(80);
        if (formName != guideLastForm_ && isHelpShowing())
            HTMLHelpClose();
        t.at(90);
        guideLastForm_ = formName;
        const QString page = formName + u'_' + pastEvent + u'_' + QString::number(n) + QStringLiteral(".htm");
        t.at(100);
        if (guideCount_ == std::numeric_limits<qint32>::max())
            automation::raise(automation::ErrOverflow);
        ++guideCount_;
        t.at(110);
        // A form that went away while the message loop ran still gets its page; this
        // control owns it then.
        QWidget* owner = caller ? caller.data() : (form ? static_cast<QWidget*>(this) : nullptr);
        HTMLShowTopic(owner, 1, QStringLiteral("UsageGuide"), page);
        forms::yield();
    } catch (...) {
        t.capture();
        grenlow::passError(this, t, grenlow::NumberForm::Decimal);
    }
}

} // namespace tessaly
