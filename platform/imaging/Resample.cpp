/*
 * Scales a picture with a three-lobe Lanczos kernel in two separable passes. makeTaps turns one
 * axis's size change into, for each output pixel, a source range and weights that add up to one.
 * resampleChannels runs each needed source row once through horizontal into a ring of float rows,
 * then blends those rows with the vertical taps into each output row, rounding and clamping once.
 * resampleLanczos picks the one- or four-channel path and the pixel format, and turns a failed
 * allocation into a null picture.
 */
#include "platform/imaging/Resample.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

namespace imaging {

namespace {

constexpr double Lobes = 3.0;

// The result is 1 at zero, where the threshold avoids 0/0, and 0 from three onward; in between it
// is sinc(x)·sinc(x/3), written as a single fraction.
double lanczos(double x)
{
    x = std::fabs(x);
    if (x < 1e-9)
        return 1.0;
    if (x >= Lobes)
        return 0.0;
    const double px = M_PI * x;
    return Lobes * std::sin(px) * std::sin(px / Lobes) / (px * px);
}

// The taps of one direction: for output pixel i the source pixels first[i] ..
// first[i] + count[i] - 1 with the weights w[i * stride ...].
struct Taps {
    std::vector<int> first;
    std::vector<int> count;
    std::vector<float> w;
    int stride = 0;
};

// Example: reducing 1000 to 250 gives scale 4, widen 4, support 12 and stride 26. Output pixel 0
// has centre 2.0 and reads source pixels 0 to 13, since lo clamps at 0 and hi is ceil(14).
// Enlarging 100 to 400 keeps widen 1, support 3 and stride 8.
Taps makeTaps(int from, int to)
{
    Taps t;
    const double scale = double(from) / double(to);
    const double widen = std::max(1.0, scale);
    const double support = Lobes * widen;
    t.stride = int(std::ceil(support)) * 2 + 2;
    t.first.resize(size_t(to));
    t.count.resize(size_t(to));
    t.w.assign(size_t(to) * size_t(t.stride), 0.0f);
    std::vector<double> w(size_t(t.stride));
    for (int i = 0; i < to; ++i) {
        // Pixel centres: output pixel i covers the source from i * scale to (i + 1) * scale.
        const double centre = (i + 0.5) * scale;
        int lo = std::max(0, int(std::floor(centre - support)));
        int hi = std::min(from, int(std::ceil(centre + support)));
        if (hi - lo > t.stride)
            hi = lo + t.stride;
        double sum = 0;
        for (int j = lo; j < hi; ++j) {
            // Source pixel j is centred at j + 0.5. Dividing the distance by widen stretches the
            // kernel by the reduction factor.
            w[size_t(j - lo)] = lanczos((j + 0.5 - centre) / widen);
            sum += w[size_t(j - lo)];
        }
        // Zero weights at both ends cost work and change nothing.
        int a = 0, b = hi - lo;
        // Exact zeros come from pixels at or beyond the kernel's end. Trimming them shortens count
        // and with it the inner loops of both passes.
        while (a < b && w[size_t(a)] == 0.0)
            ++a;
        while (b > a && w[size_t(b - 1)] == 0.0)
            --b;
        if (a == b || sum == 0.0) {
            // Cannot happen for a kernel whose middle lobe covers a pixel centre; kept safe.
            const int nearest = std::clamp(int(centre), 0, from - 1);
            t.first[size_t(i)] = nearest;
            t.count[size_t(i)] = 1;
            t.w[size_t(i) * size_t(t.stride)] = 1.0f;
            continue;
        }
        t.first[size_t(i)] = lo + a;
        t.count[size_t(i)] = b - a;
        float* out = &t.w[size_t(i) * size_t(t.stride)];
        // Dividing by the sum of all the weights makes each output pixel's weights add up to one,
        // even where the window was cut at the picture's edge.
        for (int k = a; k < b; ++k)
            out[k - a] = float(w[size_t(k)] / sum);
    }
    return t;
}

// Memory aligned for vector loads.
struct AlignedFloats {
    // At least one float is allocated, so a zero size still gives a pointer the destructor frees
    // with the same 64-byte alignment. Copying is deleted, so one object owns the block.
    explicit AlignedFloats(size_t n)
        : p(static_cast<float*>(::operator new[](std::max<size_t>(n, 1) * sizeof(float), std::align_val_t(64))))
    {
    }
    ~AlignedFloats() { ::operator delete[](p, std::align_val_t(64)); }
    AlignedFloats(const AlignedFloats&) = delete;
    AlignedFloats& operator=(const AlignedFloats&) = delete;
    float* p;
};

#if defined(__GNUC__) || defined(__clang__)
typedef float Vec4 __attribute__((vector_size(16)));
#define LUMORI_HAVE_VEC4 1
#endif

// One source row through the horizontal taps: channels values per pixel.
template <int Channels>
void horizontal(const uchar* row, int srcWidth, float* scratch, const Taps& tx, int width, float* out)
{
    const int n = srcWidth * Channels;
    for (int k = 0; k < n; ++k)
        scratch[k] = float(row[k]);
    for (int i = 0; i < width; ++i) {
        const float* w = &tx.w[size_t(i) * size_t(tx.stride)];
        const int count = tx.count[size_t(i)];
        const float* p = scratch + size_t(tx.first[size_t(i)]) * Channels;
#ifdef LUMORI_HAVE_VEC4
        if constexpr (Channels == 4) {
            Vec4 acc = {0, 0, 0, 0};
            for (int k = 0; k < count; ++k) {
                Vec4 v;
                // memcpy loads four floats without assuming 16-byte alignment at this offset, and
                // one multiply-add weights all four channels.
                std::memcpy(&v, p + 4 * k, sizeof v);
                acc += w[k] * v;
            }
            std::memcpy(out + 4 * i, &acc, sizeof acc);
            continue;
        }
#endif
        float acc[Channels] = {};
        for (int k = 0; k < count; ++k)
            for (int c = 0; c < Channels; ++c)
                acc[c] += w[k] * p[k * Channels + c];
        for (int c = 0; c < Channels; ++c)
            out[i * Channels + c] = acc[c];
    }
}

template <int Channels>
QImage resampleChannels(const QImage& src, int width, int height, QImage::Format format)
{
    QImage dst(width, height, format);
    if (dst.isNull())
        return {};
    const int srcWidth = src.width(), srcHeight = src.height();
    const Taps tx = makeTaps(srcWidth, width);
    const Taps ty = makeTaps(srcHeight, height);
    const size_t rowFloats = size_t(width) * Channels;
    // The horizontal results of the source rows the current output row needs, in a
    // ring that holds as many rows as the widest vertical window.
    int ring = 1;
    // The count rows of one output row are consecutive, so with a ring at least that tall they
    // fall in distinct slots r % ring and never evict each other.
    for (int c : ty.count)
        ring = std::max(ring, c);
    AlignedFloats rows(rowFloats * size_t(ring));
    std::vector<int> held(size_t(ring), -1);
    AlignedFloats scratch(size_t(srcWidth) * Channels);
    AlignedFloats acc(rowFloats);
    const bool premultiplied = format == QImage::Format_ARGB32_Premultiplied;
#if Q_BYTE_ORDER == Q_LITTLE_ENDIAN
    // In the 32-bit ARGB formats alpha is the top byte of each pixel value, so in memory it is
    // byte 3 on little-endian and byte 0 on big-endian.
    constexpr int alphaAt = 3;
#else
    constexpr int alphaAt = 0;
#endif

    for (int y = 0; y < height; ++y) {
        const int first = ty.first[size_t(y)];
        const int count = ty.count[size_t(y)];
        const float* w = &ty.w[size_t(y) * size_t(ty.stride)];
        for (int k = 0; k < count; ++k) {
            const int r = first + k;
            const size_t slot = size_t(r % ring);
            float* row = rows.p + slot * rowFloats;
            // A row already in its slot, such as one from the previous output row, is reused;
            // otherwise it overwrites whatever row the slot held.
            if (held[slot] != r) {
                horizontal<Channels>(src.constScanLine(r), srcWidth, scratch.p, tx, width, row);
                held[slot] = r;
            }
            const float wk = w[k];
            float* a = acc.p;
            // The first tap assigns rather than adds, so acc needs no clearing between output
            // rows.
            if (k == 0) {
                for (size_t x = 0; x < rowFloats; ++x)
                    a[x] = wk * row[x];
            } else {
                for (size_t x = 0; x < rowFloats; ++x)
                    a[x] += wk * row[x];
            }
        }
        uchar* out = dst.scanLine(y);
        for (size_t x = 0; x < rowFloats; ++x) {
            // Adding 0.5 rounds once before the clamp: 254.7 stores 255, -3.2 stores 0, and 100.4
            // stores 100.
            const float v = acc.p[x] + 0.5f;
            out[x] = uchar(v <= 0.0f ? 0 : v >= 255.0f ? 255 : int(v));
        }
        if (premultiplied) {
            // A colour above its alpha is no premultiplied colour (ringing at an edge).
            for (int x = 0; x < width; ++x) {
                uchar* px = out + 4 * x;
                for (int c = 0; c < 4; ++c)
                    if (c != alphaAt && px[c] > px[alphaAt])
                        px[c] = px[alphaAt];
            }
        }
    }
    return dst;
}

} // namespace

QImage resampleLanczos(const QImage& source, int width, int height)
{
    if (source.isNull() || width < 1 || height < 1)
        return {};
    try {
        if (source.format() == QImage::Format_Grayscale8)
            return resampleChannels<1>(source, width, height, QImage::Format_Grayscale8);
        // Every non-grey source is brought to 32 bits, premultiplied when it has alpha so colours
        // blend by their coverage. Converting only when the format differs skips a copy.
        const QImage::Format format =
            source.hasAlphaChannel() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32;
        if (source.format() == format)
            return resampleChannels<4>(source, width, height, format);
        const QImage converted = source.convertToFormat(format);
        if (converted.isNull())
            return {};
        return resampleChannels<4>(converted, width, height, format);
    } catch (const std::bad_alloc&) {
        return {};
    }
}

} // namespace imaging
