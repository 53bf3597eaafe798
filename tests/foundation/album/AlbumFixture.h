#pragma once
// A fresh album (platform/database/TestAlbum.h) in the test's own folder, and the
// recording application-services object.
#include "platform/automation/Error.h"
#include "platform/database/Connection.h"
#include "platform/database/Recordset.h"
#include "platform/database/TestAlbum.h"
#include "tests/common/RecordingServices.h"
#include "tests/common/TestSupport.h"

#include <gtest/gtest.h>

namespace albumtest {

using testsupport::errorRaisedBy;
using testsupport::raisedError;

class AlbumFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder = testsupport::makeFolder(QStringLiteral("album"));
        path = folder + QStringLiteral("/album.mdb");
        album = database::createTestAlbum(path);
    }
    // Another connection to the same album under another provider text.
    database::Connection connect(const QString& provider)
    {
        database::Connection c;
        c.Open(database::albumConnectionString(path, provider));
        return c;
    }
    QString folder;
    QString path;
    database::Connection album;
    testsupport::RecordingServices services;
};

} // namespace albumtest
