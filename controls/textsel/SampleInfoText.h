#pragma once
// What the floating preview needs of the information-text class: an object created by its
// ProgID "Grenlow.ImageInfoText" that implements this interface. It is handed the
// application-services object and the four text-selection arrays, and answers the sample
// information text (in the text markup) of the chosen items, made from fixed sample
// values; the preview gives it no album connection and no imaging control.

#include "foundation/services/AppServices.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace tessaly {

inline constexpr const char* ImageInfoTextProgId = "Grenlow.ImageInfoText";

class ISampleInfoText {
public:
    virtual ~ISampleInfoText() = default;
    virtual void SetApplicationContext(grenlow::IAppServices* services) = 0;
    virtual void TextRequired(const QList<bool>& shown) = 0;
    virtual void Descriptors(const QStringList& descriptors) = 0;
    virtual void Prefixes(const QStringList& prefixes) = 0;
    virtual void Separators(const QStringList& separators) = 0;
    virtual QString GetSampleImageInfoText() = 0;
};

} // namespace tessaly
