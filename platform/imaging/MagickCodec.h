#pragma once
// Internal to the imaging layer: the formats read through ImageMagick (Magick++).
// Magick++ itself is included only by MagickCodec.cpp.

#include <QByteArray>
#include <QImage>
#include <QString>

namespace imaging::detail {

// The ImageMagick coder for a file: by its extension (without the point, any letter
// case), else by the signature its bytes start with; "" when ImageMagick is not used
// for it.
QString magickCoderFor(const QString& extension, const QByteArray& bytes);
// The file format code of a coder.
qint32 formatForCoder(const QString& coder);

// Decodes one page (0-based) with exactly that coder. Returns 0, or ErrUnreadable /
// ErrNoMemory. pingOnly reads the size alone (into width and height).
qint32 magickDecode(const QByteArray& bytes, const QString& coder, qint32 pageIndex, QImage& out,
                    bool pingOnly = false, qint32* width = nullptr, qint32* height = nullptr);

} // namespace imaging::detail
