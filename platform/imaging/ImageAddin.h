#pragma once
// Image-format add-ins: automation objects in plug-in libraries, created by ProgID,
// that read a picture format of their own for the shared picture loader.
//
// An add-in class derives from automation::Object and from ImageAddin, is added to its
// library's class table and registered with DllRegisterServer (LUMORI_LIBRARY_EXPORTS);
// automation::createObject then finds it through the classes hive.
//
// GetImage(path, picture, params) returns 0 for success. All three arguments are in
// and out: params comes in as the options of the host's entry and the add-in may leave
// a text of its own there (a log, for instance). The picture coming back is told by
// its type name:
//   "Picture"  a picture object (setPicture)
//   "Long"     a 32-bit bitmap handle (setHandle; made by imaging::makeBitmapHandle)
//   anything else (left empty, "Nothing", another object, text, another number):
//              the add-in has put the picture on the clipboard.

#include "platform/automation/Object.h"

#include <QImage>
#include <QString>
#include <QVariant>

namespace imaging {

// A picture object ("Picture").
class LUMORI_EXPORT PictureObject : public automation::Object {
public:
    explicit PictureObject(QImage image = {}) : image(std::move(image)) {}
    ~PictureObject() override;
    QString typeName() const override;
    QImage image;
};

// The picture argument of GetImage: empty, an object, a 32-bit integer or another value.
class LUMORI_EXPORT AddinPicture {
public:
    void clear();
    void setPicture(const QImage& image);
    void setObject(automation::ObjectPtr object); // nullptr is "Nothing"
    void setHandle(qint32 handle);                 // a "Long"
    void setValue(const QVariant& value);          // text, Double, Integer, Boolean...

    // "Empty", "Nothing", the object's type name, "Long", "Integer", "Double", "String", ...
    QString typeName() const;
    // The picture of a "Picture" object (null otherwise).
    QImage picture() const;
    qint32 handle() const { return handle_; }

private:
    enum class Kind { Empty, Object, Handle, Value } kind_ = Kind::Empty;
    automation::ObjectPtr object_;
    qint32 handle_ = 0;
    QVariant value_;
};

class LUMORI_EXPORT ImageAddin {
public:
    virtual ~ImageAddin();
    virtual qint32 GetImage(QString& path, AddinPicture& picture, QString& params) = 0;
};

} // namespace imaging
