/*
 * AddinPicture keeps one of four kinds (empty, object, handle or other value), and each setter
 * clears the rest first, so only one field is ever live. typeName() reports the kind with the
 * names the loader reads back after GetImage. picture() gives an image only when the held object
 * is a PictureObject.
 */
#include "platform/imaging/ImageAddin.h"

namespace imaging {

PictureObject::~PictureObject() = default;
QString PictureObject::typeName() const { return QStringLiteral("Picture"); }

ImageAddin::~ImageAddin() = default;

// Assigning a default instance resets the kind to Empty, releases the object, zeroes the handle
// and invalidates the value.
void AddinPicture::clear() { *this = AddinPicture(); }

void AddinPicture::setPicture(const QImage& image) { setObject(std::make_shared<PictureObject>(image)); }

void AddinPicture::setObject(automation::ObjectPtr object)
{
    clear();
    kind_ = Kind::Object;
    object_ = std::move(object);
}

void AddinPicture::setHandle(qint32 handle)
{
    clear();
    kind_ = Kind::Handle;
    handle_ = handle;
}

void AddinPicture::setValue(const QVariant& value)
{
    // For example, QVariant(5) becomes Kind::Handle with handle() returning 5, so typeName()
    // answers "Long".
    if (value.typeId() == QMetaType::Int) { // a Long is a handle, whoever made it
        setHandle(value.toInt());
        return;
    }
    clear();
    // An invalid QVariant counts as Empty.
    kind_ = value.isValid() ? Kind::Value : Kind::Empty;
    value_ = value;
}

QString AddinPicture::typeName() const
{
    switch (kind_) {
    case Kind::Empty: return QStringLiteral("Empty");
    case Kind::Object: return object_ ? object_->typeName() : QStringLiteral("Nothing");
    case Kind::Handle: return QStringLiteral("Long");
    case Kind::Value:
        switch (value_.typeId()) {
        case QMetaType::QString: return QStringLiteral("String");
        case QMetaType::Bool: return QStringLiteral("Boolean");
        case QMetaType::Short: return QStringLiteral("Integer");
        case QMetaType::Int: return QStringLiteral("Long");
        case QMetaType::Float: return QStringLiteral("Single");
        case QMetaType::Double: return QStringLiteral("Double");
        case QMetaType::QDateTime: return QStringLiteral("Date");
        default: return QStringLiteral("Variant");
        }
    }
    return {};
}

QImage AddinPicture::picture() const
{
    if (kind_ != Kind::Object)
        return {};
    // Any other object type yields a null image.
    const auto* p = dynamic_cast<const PictureObject*>(object_.get());
    return p ? p->image : QImage();
}

} // namespace imaging
