#pragma once
// The quality figure of a reduced picture: its peak signal-to-noise ratio against a
// reference made here, independently of the system's own resampler. The reference is
// the picture decoded at full size (Qt's JPEG reader: accurate inverse DCT, smooth
// chroma upsampling) and reduced in double precision with a Lanczos kernel of three
// lobes (widened by the reduction factor, taps clamped at the edges and renormalised),
// rounded once. Kept as PNG files beside the pictures, so that it is made only once.

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QString>

#include <algorithm>
#include <cmath>
#include <vector>

namespace bench {

namespace detail {

inline double lanczos3(double x)
{
    x = std::fabs(x);
    if (x < 1e-12)
        return 1.0;
    if (x >= 3.0)
        return 0.0;
    const double px = M_PI * x;
    return 3.0 * std::sin(px) * std::sin(px / 3.0) / (px * px);
}

// One direction: rows of `from` values (3 channels, doubles) to `to`.
inline void resample1d(const std::vector<double>& in, int from, int lines, int stride, int step, int to,
                       std::vector<double>& out, int outStride, int outStep)
{
    const double scale = double(from) / to, widen = std::max(1.0, scale), support = 3.0 * widen;
    for (int i = 0; i < to; ++i) {
        const double centre = (i + 0.5) * scale;
        const int lo = std::max(0, int(std::floor(centre - support)));
        const int hi = std::min(from, int(std::ceil(centre + support)));
        std::vector<double> w(size_t(hi - lo));
        double sum = 0;
        for (int j = lo; j < hi; ++j)
            sum += (w[size_t(j - lo)] = lanczos3((j + 0.5 - centre) / widen));
        for (int l = 0; l < lines; ++l)
            for (int c = 0; c < 3; ++c) {
                double acc = 0;
                for (int j = lo; j < hi; ++j)
                    acc += w[size_t(j - lo)] * in[size_t(l) * stride + size_t(j) * step + c];
                out[size_t(l) * outStride + size_t(i) * outStep + c] = acc / sum;
            }
    }
}

} // namespace detail

// A picture resampled to size with the exact kernel, in double precision, rounded once.
inline QImage lanczosExact(const QImage& picture, const QSize& size)
{
    const QImage full = picture.convertToFormat(QImage::Format_RGB32);
    if (full.isNull() || size.isEmpty())
        return {};
    const int W = full.width(), H = full.height(), w = size.width(), h = size.height();
    std::vector<double> src(size_t(W) * H * 3), mid(size_t(w) * H * 3), dst(size_t(w) * h * 3);
    for (int y = 0; y < H; ++y) {
        const QRgb* line = reinterpret_cast<const QRgb*>(full.constScanLine(y));
        for (int x = 0; x < W; ++x) {
            double* p = &src[(size_t(y) * W + x) * 3];
            p[0] = qRed(line[x]);
            p[1] = qGreen(line[x]);
            p[2] = qBlue(line[x]);
        }
    }
    detail::resample1d(src, W, H, W * 3, 3, w, mid, w * 3, 3); // rows
    detail::resample1d(mid, H, w, 3, w * 3, h, dst, 3, w * 3);  // columns
    QImage out(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y) {
        QRgb* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < w; ++x) {
            const double* p = &dst[(size_t(y) * w + x) * 3];
            auto c = [](double v) { return std::clamp(int(std::lround(v)), 0, 255); };
            line[x] = qRgb(c(p[0]), c(p[1]), c(p[2]));
        }
    }
    return out;
}

// The reference of a picture file reduced to fit box (aspect kept, as the exports fit
// it), made once into cacheDir.
inline QImage lanczosReference(const QString& picture, const QSize& box, const QString& cacheDir)
{
    const QString cached = cacheDir + u'/' + QFileInfo(picture).completeBaseName() +
                           QStringLiteral("-%1x%2.png").arg(box.width()).arg(box.height());
    QImage ref(cached);
    if (!ref.isNull())
        return ref;
    QImageReader reader(picture);
    reader.setAutoTransform(false);
    const QImage full = reader.read();
    if (full.isNull())
        return {};
    ref = lanczosExact(full, full.size().scaled(box, Qt::KeepAspectRatio));
    QDir().mkpath(cacheDir);
    ref.save(cached, "PNG");
    return ref;
}

// Peak signal-to-noise ratio of a against b over the three colour channels, in dB;
// -1 when either is missing or their sizes differ, 99 when they are equal.
inline double psnr(const QImage& a0, const QImage& b0)
{
    if (a0.isNull() || b0.isNull() || a0.size() != b0.size())
        return -1;
    const QImage a = a0.convertToFormat(QImage::Format_RGB32), b = b0.convertToFormat(QImage::Format_RGB32);
    double sum = 0;
    for (int y = 0; y < a.height(); ++y) {
        const QRgb* p = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const QRgb* q = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            const int dr = qRed(p[x]) - qRed(q[x]), dg = qGreen(p[x]) - qGreen(q[x]), db = qBlue(p[x]) - qBlue(q[x]);
            sum += dr * dr + dg * dg + db * db;
        }
    }
    const double mse = sum / (3.0 * a.width() * a.height());
    return mse <= 0 ? 99.0 : 10.0 * std::log10(255.0 * 255.0 / mse);
}

} // namespace bench
