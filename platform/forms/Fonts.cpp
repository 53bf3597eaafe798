#include "platform/forms/Fonts.h"

#include <QComboBox>
#include <QFontDatabase>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QWidget>

#include <fontconfig/fontconfig.h>

#include <array>
#include <initializer_list>

namespace forms {

namespace {

struct DesignFace {
    const char* name;
    const char* askAs; // the name fontconfig is asked for (its metric aliases know it)
    std::array<const char*, 2> twins; // metric-compatible free faces, in order of preference
    bool listed;                       // offered in font lists under its design name
};

const DesignFace kDesignFaces[] = {
    {"MS Sans Serif", "Arial", {"Liberation Sans", "Arimo"}, true},
    {"Microsoft Sans Serif", "Arial", {"Liberation Sans", "Arimo"}, false},
    {"Arial", "Arial", {"Liberation Sans", "Arimo"}, true},
    // No free face shares its metrics; Arial's, a little narrower, keep its texts
    // inside the shapes drawn for them.
    {"Arial Rounded MT Bold", "Arial", {"Liberation Sans", "Arimo"}, false},
    {"Times New Roman", "Times New Roman", {"Liberation Serif", "Tinos"}, true},
    {"Courier New", "Courier New", {"Liberation Mono", "Cousine"}, true},
};

const DesignFace* designFace(const QString& face)
{
    const QString f = face.trimmed();
    for (const DesignFace& d : kDesignFaces)
        if (f.compare(QLatin1String(d.name), Qt::CaseInsensitive) == 0)
            return &d;
    return nullptr;
}

// The installed family of that name, as the font database spells it; empty when none.
QString installed(const QString& family)
{
    for (const QString& f : QFontDatabase::families())
        if (f.compare(family, Qt::CaseInsensitive) == 0)
            return f;
    return QString();
}

// fontconfig's best match for a family name (after its substitution rules, which hold
// the metric aliases); empty when fontconfig gives no answer.
QString fontconfigMatch(const char* family)
{
    if (!FcInit())
        return QString();
    FcPattern* pattern = FcPatternCreate();
    if (!pattern)
        return QString();
    FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family));
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    QString answer;
    FcChar8* name = nullptr;
    if (match && FcPatternGetString(match, FC_FAMILY, 0, &name) == FcResultMatch && name)
        answer = QString::fromUtf8(reinterpret_cast<const char*>(name));
    if (match)
        FcPatternDestroy(match);
    FcPatternDestroy(pattern);
    return answer;
}

QString standIn(const DesignFace& d)
{
    // fontconfig's answer counts when it is one of the metric-compatible faces (its
    // answer for a name it has no alias for is merely its default face).
    const QString answer = fontconfigMatch(d.askAs);
    for (const char* twin : d.twins)
        if (answer.compare(QLatin1String(twin), Qt::CaseInsensitive) == 0) {
            const QString f = installed(answer);
            if (!f.isEmpty())
                return f;
        }
    for (const char* twin : d.twins) {
        const QString f = installed(QLatin1String(twin));
        if (!f.isEmpty())
            return f;
    }
    const QString f = installed(answer);
    return f.isEmpty() ? QString() : f;
}

QMutex& cacheLock()
{
    static QMutex m;
    return m;
}

QHash<QString, QString>& cache()
{
    static QHash<QString, QString> c;
    return c;
}

} // namespace

bool isDesignFace(const QString& face) { return designFace(face) != nullptr; }

QString faceFor(const QString& face)
{
    const QString key = face.trimmed().toLower();
    {
        QMutexLocker lock(&cacheLock());
        const auto it = cache().constFind(key);
        if (it != cache().constEnd())
            return it->isEmpty() ? face : *it;
    }
    QString answer = installed(face.trimmed());
    if (answer.isEmpty())
        if (const DesignFace* d = designFace(face))
            answer = standIn(*d);
    QMutexLocker lock(&cacheLock());
    cache().insert(key, answer);
    return answer.isEmpty() ? face : answer;
}

void setFace(QFont& font, const QString& face)
{
    installSubstitutes();
    const QString to = faceFor(face);
    if (to.compare(face, Qt::CaseInsensitive) == 0)
        font.setFamilies({face});
    else
        font.setFamilies({face, to});
}

QFont designFont(const QString& face, double points, bool bold, bool italic)
{
    QFont f;
    setFace(f, face);
    if (points > 0)
        f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

QFont mappedFont(QFont font)
{
    const QString family = font.family();
    if (!family.isEmpty())
        setFace(font, family);
    return font;
}

void useFormFont(QWidget* form)
{
    if (!form)
        return;
    QFont f = form->font();
    setFace(f, FormFace);
    f.setPointSizeF(FormFacePoints);
    form->setFont(f);
}

void installSubstitutes()
{
    static bool done = false;
    if (done)
        return;
    done = true;
    for (const DesignFace& d : kDesignFaces) {
        const QString name = QLatin1String(d.name);
        const QString to = faceFor(name);
        if (to.compare(name, Qt::CaseInsensitive) != 0 && !QFont::substitutes(name).contains(to))
            QFont::insertSubstitution(name, to);
    }
}

QStringList faceList()
{
    QStringList families = QFontDatabase::families();
    for (const DesignFace& d : kDesignFaces) {
        if (!d.listed)
            continue;
        const QString name = QLatin1String(d.name);
        if (installed(name).isEmpty() && faceFor(name) != name)
            families << name;
    }
    families.removeDuplicates();
    families.sort(Qt::CaseInsensitive);
    return families;
}

bool selectFace(QComboBox* list, const QString& face)
{
    if (!list)
        return false;
    int i = list->findText(face, Qt::MatchExactly);
    if (i < 0) {
        const QString to = faceFor(face);
        if (to != face)
            i = list->findText(to, Qt::MatchFixedString);
    }
    if (i < 0)
        return false;
    list->setCurrentIndex(i);
    return true;
}

} // namespace forms
