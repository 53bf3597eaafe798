#pragma once
// Shared by the information-text tests: a fresh album per test, a services object and
// a few statements run on it.

#include "foundation/imageinfo/CustomFields.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "platform/scripting/Dictionary.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

namespace infotexttest {

inline QString freshAlbumPath(const QString& name)
{
    static const QString folder = testsupport::makeFolder(QStringLiteral("albums"));
    const QString path = folder + u'/' + name + QStringLiteral(".mdb");
    QFile::remove(path);
    return path;
}

inline database::Connection freshAlbum(const QString& name,
                                       const QList<database::TestPicture>& pictures = database::sampleTestPictures(),
                                       const QString& provider = database::JetProvider)
{
    return database::createTestAlbum(freshAlbumPath(name), pictures, provider);
}

// Runs a statement with bound values.
inline void run(const database::Connection& c, const QString& sql, const QVariantList& values = {})
{
    const_cast<database::Connection&>(c).Execute(sql, nullptr, values);
}

// The custom columns with a kind, as the class sees them.
inline QStringList customColumns(grenlow::CustomFields& cf, const QString& code)
{
    scripting::Dictionary d;
    cf.getFieldTypeCollection({code}, d);
    return d.Keys();
}

inline bool indexExists(const database::Connection& c, const QString& table, const QString& index)
{
    database::Recordset rs;
    rs.Open(table, c, database::adOpenStatic, database::adLockReadOnly, database::adCmdTableDirect);
    try {
        rs.setIndex(index);
        return true;
    } catch (const automation::Error&) {
        automation::Err().clear();
        return false;
    }
}

} // namespace infotexttest
