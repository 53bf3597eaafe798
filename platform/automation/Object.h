#pragma once
// Automation objects created by ProgID, and the per-library class tables behind the
// four library exports (register, unregister, get class object, can unload now).
//
// Activation: createObject(progId) first asks the classes of the libraries loaded in
// this process; then the class registration in the HKEY_CLASSES_ROOT hive
// ("<ProgID>\InprocServer32" names a library file), which is loaded and asked through
// its DllGetClassObject export. Image-format add-ins are such plug-in libraries. Only a
// regular file is loaded (looked at through an open descriptor first): a FIFO, device or
// folder registered there makes no object (429), and nothing waits on it.

#include "platform/automation/Export.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace automation {

class LUMORI_EXPORT Object {
public:
    virtual ~Object();
    // The class name, as the run time's TypeName() reports it.
    virtual QString typeName() const;
};

using ObjectPtr = std::shared_ptr<Object>;
using Factory = std::function<ObjectPtr()>;

// Result codes of the library exports.
inline constexpr long S_Ok = 0;
inline constexpr long S_False = 1;
inline constexpr long ClassNotAvailable = static_cast<long>(0x80040111u);
inline constexpr long SelfRegError = static_cast<long>(0x80040200u);

// The classes one library offers. Each library keeps one table, fills it when it is
// loaded and answers its exports from it.
class LUMORI_EXPORT ClassTable {
public:
    explicit ClassTable(QString libraryName);
    ~ClassTable();

    void add(const QString& progId, Factory factory);
    const QString& libraryName() const { return library_; }
    QStringList progIds() const;

    // Export implementations.
    long registerServer(const QString& libraryFile) const;
    long unregisterServer() const;
    long getClassObject(const QString& progId, Factory* out);
    long canUnloadNow() const;

    // Used by createObject: the object made through this table, kept to count live objects.
    ObjectPtr create(const QString& progId);

private:
    QString library_;
    std::map<QString, Factory> factories_;
    mutable std::mutex mutex_;
    mutable std::vector<std::weak_ptr<Object>> made_;
};

// Creates the object registered under progId (exact letter case). Raises error 429
// ("ActiveX component can't create object") when no class is found or it fails to build.
ObjectPtr createObject(const QString& progId);

// Creates and casts; raises 13 (type mismatch) when the object is of another kind.
template <typename T>
std::shared_ptr<T> createObjectAs(const QString& progId);

// The library file that contains the given address (for DllRegisterServer).
QString libraryFileOf(const void* address);

// Signature of a library's DllGetClassObject export.
using GetClassObjectFn = long (*)(const char16_t* progId, Factory* out);

} // namespace automation

// Declares and defines the four exports of a library from its class table.
// Use once per library, at namespace scope, in one source file.
#define LUMORI_LIBRARY_EXPORTS(tableFn)                                                            \
    extern "C" LUMORI_EXPORT long DllRegisterServer()                                              \
    {                                                                                              \
        return tableFn().registerServer(::automation::libraryFileOf(reinterpret_cast<const void*>(&DllRegisterServer))); \
    }                                                                                              \
    extern "C" LUMORI_EXPORT long DllUnregisterServer() { return tableFn().unregisterServer(); }   \
    extern "C" LUMORI_EXPORT long DllGetClassObject(const char16_t* progId, ::automation::Factory* out) \
    {                                                                                              \
        return tableFn().getClassObject(QString::fromUtf16(progId), out);                                     \
    }                                                                                              \
    extern "C" LUMORI_EXPORT long DllCanUnloadNow() { return tableFn().canUnloadNow(); }

#include "platform/automation/Error.h"

template <typename T>
std::shared_ptr<T> automation::createObjectAs(const QString& progId)
{
    auto obj = std::dynamic_pointer_cast<T>(createObject(progId));
    if (!obj)
        raise(ErrTypeMismatch, progId);
    return obj;
}
