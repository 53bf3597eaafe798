/*
 * Keeps a process-wide list of class tables: each table joins it when constructed and leaves when
 * destroyed, under one global mutex, and maps ProgIDs to factories under its own mutex.
 * createObject first asks a snapshot of the loaded tables, then the library named in the
 * ClassesRoot hive, which is loaded only when a regular file stands there and is asked through its
 * DllGetClassObject export. The factories handed out by getClassObject record each object they
 * make as a weak pointer, and canUnloadNow looks for any of those still alive.
 */
#include "platform/automation/Object.h"
#include "platform/automation/FileNames.h"
#include "platform/automation/Error.h"
#include "platform/files/ReadFile.h"
#include "platform/files/SaveFile.h"
#include "platform/settings/Settings.h"

#include <QLibrary>
#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

namespace automation {

Object::~Object() = default;

QString Object::typeName() const { return QStringLiteral("Object"); }

namespace {

// The tables of every library loaded in the process, guarded by their own mutex, which is separate
// from each table's mutex.
struct Tables {
    std::mutex mutex;
    std::vector<ClassTable*> tables;
};

Tables& tables()
{
    // A function-local static is built on first use, so a table constructed during the static
    // initialization of some library still finds the list ready.
    static Tables t;
    return t;
}

// Whether a regular file stands at the name a registration gives, looked at through an
// open descriptor (files::openRegularFile): the loader opens it blocking and would wait
// for ever on a FIFO registered there.
bool isRegularFile(const QString& path)
{
    struct stat st {};
    files::SaveStatus status;
    const int fd = files::openRegularFile(fsname::encode(path), st, status);
    if (fd < 0)
        return false;
    ::close(fd);
    return true;
}

} // namespace

ClassTable::ClassTable(QString libraryName) : library_(std::move(libraryName))
{
    std::lock_guard lock(tables().mutex);
    tables().tables.push_back(this);
}

ClassTable::~ClassTable()
{
    std::lock_guard lock(tables().mutex);
    std::erase(tables().tables, this);
}

void ClassTable::add(const QString& progId, Factory factory)
{
    std::lock_guard lock(mutex_);
    // A second add under the same ProgID replaces the earlier factory.
    factories_[progId] = std::move(factory);
}

QStringList ClassTable::progIds() const
{
    std::lock_guard lock(mutex_);
    QStringList out;
    // The ids come sorted, because factories_ is a std::map ordered by QString comparison.
    for (const auto& [id, f] : factories_)
        out.append(id);
    return out;
}

long ClassTable::registerServer(const QString& libraryFile) const
{
    // libraryFileOf gives an empty text when it cannot find the file containing the export.
    if (libraryFile.isEmpty())
        return SelfRegError;
    try {
        // progIds() takes the lock and returns a copy, so the hive is written without mutex_ held.
        for (const QString& id : progIds()) {
            settings::setValue(settings::Root::ClassesRoot, id + QStringLiteral("\\InprocServer32"), {},
                               {settings::RegSz, libraryFile, 0});
            settings::setValue(settings::Root::ClassesRoot, id + QStringLiteral("\\InprocServer32"),
                               QStringLiteral("Library"), {settings::RegSz, library_, 0});
        }
    } catch (const files::SaveError&) {
        return SelfRegError; // the hive could not be written whole; it stays as it was
    }
    return S_Ok;
}

long ClassTable::unregisterServer() const
{
    try {
        for (const QString& id : progIds())
            settings::deleteKey(settings::Root::ClassesRoot, id);
    } catch (const files::SaveError&) {
        return SelfRegError;
    }
    return S_Ok;
}

long ClassTable::getClassObject(const QString& progId, Factory* out)
{
    std::lock_guard lock(mutex_);
    auto it = factories_.find(progId);
    if (it == factories_.end())
        return ClassNotAvailable;
    if (out) {
        // The factory is copied while the lock is held, so a later add that replaces the entry
        // does not change a wrapper already handed out; the wrapper captures this, so it must not
        // outlive the table.
        Factory f = it->second;
        *out = [this, f]() {
            // f() runs before the lock is taken, so a factory may call add or create on this same
            // table without deadlocking on the non-recursive mutex.
            ObjectPtr obj = f();
            std::lock_guard lock(mutex_);
            // Pruning on each creation keeps made_ to the objects still alive plus the new one.
            std::erase_if(made_, [](const std::weak_ptr<Object>& w) { return w.expired(); });
            made_.push_back(obj);
            return obj;
        };
    }
    return S_Ok;
}

long ClassTable::canUnloadNow() const
{
    std::lock_guard lock(mutex_);
    // S_False while any object made through a getClassObject wrapper lives; S_Ok when none does,
    // including when none was ever made.
    for (const auto& w : made_)
        if (!w.expired())
            return S_False;
    return S_Ok;
}

ObjectPtr ClassTable::create(const QString& progId)
{
    Factory f;
    // Going through getClassObject means the object is counted in made_ for canUnloadNow.
    if (getClassObject(progId, &f) != S_Ok)
        return nullptr;
    return f();
}

ObjectPtr createObject(const QString& progId)
{
    try {
        std::vector<ClassTable*> snapshot;
        {
            std::lock_guard lock(tables().mutex);
            // Copying the list means the global lock is not held while factories run, and those
            // may construct or destroy tables.
            snapshot = tables().tables;
        }
        for (ClassTable* t : snapshot)
            if (ObjectPtr obj = t->create(progId))
                return obj;

        // Registered classes of libraries not yet loaded: names compare exactly.
        if (settings::subKeys(settings::Root::ClassesRoot, {}).contains(progId)) {
            // The default value under InprocServer32 is the library file that registerServer
            // wrote.
            const auto file = settings::queryValue(settings::Root::ClassesRoot,
                                                   progId + QStringLiteral("\\InprocServer32"), {});
            if (file && !file->text.isEmpty() && isRegularFile(file->text)) {
                QLibrary lib(file->text);
                lib.setLoadHints(QLibrary::ResolveAllSymbolsHint);
                if (lib.load()) {
                    auto fn = reinterpret_cast<GetClassObjectFn>(lib.resolve("DllGetClassObject"));
                    Factory f;
                    // The export must return S_Ok and fill a non-empty factory; the progId text
                    // travels as UTF-16, which the export reads back with QString::fromUtf16.
                    if (fn && fn(reinterpret_cast<const char16_t*>(progId.utf16()), &f) == S_Ok && f)
                        if (ObjectPtr obj = f())
                            return obj;
                }
            }
        }
    } catch (const Error&) {
        // Run-time errors pass through unchanged. Any other exception becomes error 429 below,
        // except out of memory, which is raised as it is.
        throw;
    } catch (...) {
        Error e = currentException();
        if (e.number == ErrOutOfMemory)
            raise(e);
    }
    // Reached when no loaded table and no registered library made an object.
    raise(ErrCannotCreateObject, progId);
}

QString libraryFileOf(const void* address)
{
    Dl_info info{};
    // dladdr returns 0 when the address lies in no loaded object.
    if (dladdr(address, &info) == 0 || !info.dli_fname)
        return {};
    // decode keeps the bytes of a file name that is not valid UTF-8.
    return fsname::decode(QByteArray(info.dli_fname));
}

} // namespace automation
