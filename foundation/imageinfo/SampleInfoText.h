#pragma once
// The sample side of the information-text class, as the text selector's floating preview
// (Tessaly30) reaches it: an object created by the ProgID "Grenlow.ImageInfoText" that
// implements this interface. It is handed the application-services object and the four
// text-selection arrays, and answers the sample information text (in the text markup) of
// the chosen items, made from fixed sample values; the preview gives it no album
// connection and no imaging control.

#include "foundation/services/AppServices.h"
#include "platform/automation/Export.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace grenlow {

inline constexpr const char* ImageInfoTextProgId = "Grenlow.ImageInfoText";

class LUMORI_EXPORT ISampleInfoText {
public:
    virtual ~ISampleInfoText() = default;
    virtual void SetApplicationContext(IAppServices* services) = 0;
    virtual void TextRequired(const QList<bool>& shown) = 0;
    virtual void Descriptors(const QStringList& descriptors) = 0;
    virtual void Prefixes(const QStringList& prefixes) = 0;
    virtual void Separators(const QStringList& separators) = 0;
    virtual QString GetSampleImageInfoText() = 0;
};

} // namespace grenlow
