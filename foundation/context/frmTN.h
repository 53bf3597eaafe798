#pragma once
// The hidden drawing form of the thumbnail cache: two off-screen imaging controls,
// LEADTN (read-ahead renders there) and LEADTNa (GetThumbnail renders and decodes
// there). It is never shown. One form per thread is shared by every cache of that
// thread and lives as long as any of them holds it.

#include "platform/imaging/ImageControl.h"

#include <QWidget>
#include <memory>

namespace grenlow {

class frmTN : public QWidget {
public:
    frmTN();
    ~frmTN() override;

    // The thread's form, created on first use.
    static std::shared_ptr<frmTN> acquire();

    imaging::ImageControl LEADTN{QStringLiteral("LEADTN")};
    imaging::ImageControl LEADTNa{QStringLiteral("LEADTNa")};
};

} // namespace grenlow
