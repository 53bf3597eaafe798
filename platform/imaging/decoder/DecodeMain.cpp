// lumori-decode: decodes one picture with one named ImageMagick coder, in a process of
// its own, so that a coder that crashes, hangs or asks for all memory on a hostile
// file ends only this process. The imaging layer starts it (MagickCodec.cpp).
//
//   lumori-decode CODER PAGE MODE MEMORY SECONDS MAXPIXELS
//     CODER      the ImageMagick coder, named explicitly ("PCX", "TGA", ...)
//     PAGE       0-based page (scene) to read
//     MODE       "read" (the pixels) or "ping" (the size only)
//     MEMORY     address-space limit in bytes
//     SECONDS    processor time limit (user and system time; the imaging layer also ends
//                a decoder that makes no progress, never one that waits for a processor)
//     MAXPIXELS  the largest picture (width x height) it may answer
//
// Input: the file on standard input (a regular file or memory file, seekable).
// Output on standard output: a 32-byte header (DecodeHeader, native byte order),
// then for "read" width x height pixels of 4 bytes, B G R A, row after row.
// Exit status 0 after a complete answer; any other ending means "unreadable".

#include "platform/imaging/decoder/DecodeProtocol.h"

#include <Magick++.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <sys/resource.h>
#include <unistd.h>
#include <vector>

namespace {

using imaging::decoder::DecodeHeader;

bool writeAll(const void* data, size_t n)
{
    const char* p = static_cast<const char*>(data);
    while (n > 0) {
        const ssize_t w = ::write(1, p, n);
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        p += w;
        n -= size_t(w);
    }
    return true;
}

int answer(std::uint32_t status, std::uint32_t width = 0, std::uint32_t height = 0, std::uint32_t alpha = 0)
{
    DecodeHeader h {};
    std::memcpy(h.magic, imaging::decoder::Magic, 4);
    h.status = status;
    h.width = width;
    h.height = height;
    h.alpha = alpha;
    return writeAll(&h, sizeof h) ? 0 : 3;
}

void limit(int resource, rlim_t value)
{
    rlimit r {value, value};
    ::setrlimit(resource, &r);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 7)
        return 2;
    const std::string coder = argv[1];
    const long page = std::strtol(argv[2], nullptr, 10);
    const bool ping = std::strcmp(argv[3], "ping") == 0;
    const unsigned long long memory = std::strtoull(argv[4], nullptr, 10);
    const unsigned long seconds = std::max(1ul, std::strtoul(argv[5], nullptr, 10));
    const unsigned long long maxPixels = std::strtoull(argv[6], nullptr, 10);
    // Only a plain coder name: nothing in it may name a file, a delegate or an option.
    if (coder.empty() || coder.size() > 16 || page < 0
        || !std::all_of(coder.begin(), coder.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); }))
        return 2;

    // The limits hold before any coder runs: memory, processor time (SIGXCPU's default
    // action ends the process), no core file, no file written. Nothing here counts the
    // wall-clock time, which a busy machine stretches as far as it likes: a decode that
    // waits for a processor is no slower a decode.
    if (memory > 0)
        limit(RLIMIT_AS, rlim_t(memory));
    limit(RLIMIT_CPU, rlim_t(seconds));
    limit(RLIMIT_CORE, 0);
    limit(RLIMIT_FSIZE, 0);
    std::signal(SIGXFSZ, SIG_IGN);

    try {
        Magick::InitializeMagick(argv[0]);
        Magick::ResourceLimits::thread(1);
        Magick::ResourceLimits::disk(0);
        if (memory > 0) {
            Magick::ResourceLimits::memory(memory / 2);
            Magick::ResourceLimits::map(memory / 2);
        }
        Magick::ResourceLimits::area(maxPixels);
        // (Not ImageMagick's time limit: it counts wall-clock seconds, from the first pixel
        // on, in whole seconds of the clock.)
        MagickCore::SetMagickResourceLimit(MagickCore::ListLengthResource, 4096);

        Magick::Image img;
        img.quiet(true);
        // Naming the coder fixes it: ImageMagick picks no other from the content. The
        // page is selected by the scene suffix, which every multi-page coder honours.
        const std::string source = coder + ":fd:0[" + std::to_string(page) + "]";
        try {
            if (ping)
                img.ping(source);
            else
                img.read(source);
        } catch (const Magick::Warning&) {
            // A warning with a picture read is a picture.
        }
        const size_t w = img.columns(), h = img.rows();
        if (w == 0 || h == 0 || w > 0x7FFFFFFF || h > 0x7FFFFFFF || double(w) * double(h) > double(maxPixels))
            return answer(imaging::decoder::StatusUnreadable);
        if (ping)
            return answer(imaging::decoder::StatusOk, std::uint32_t(w), std::uint32_t(h));
        if (img.colorSpace() == MagickCore::CMYKColorspace)
            img.colorSpace(MagickCore::sRGBColorspace);
        const bool alpha = img.matte();
        if (int rc = answer(imaging::decoder::StatusOk, std::uint32_t(w), std::uint32_t(h), alpha ? 1 : 0))
            return rc;
        // Pixels in bands of rows, so that the copy stays small beside the pixel cache.
        const size_t bandRows = std::max<size_t>(1, (4u << 20) / (w * 4));
        std::vector<unsigned char> band(std::min(h, bandRows) * w * 4);
        for (size_t y = 0; y < h; y += bandRows) {
            const size_t rows = std::min(bandRows, h - y);
            img.write(0, ssize_t(y), w, rows, "BGRA", Magick::CharPixel, band.data());
            if (!alpha)
                for (size_t i = 3; i < rows * w * 4; i += 4)
                    band[i] = 0xFF;
            if (!writeAll(band.data(), rows * w * 4))
                return 3;
        }
        return 0;
    } catch (const std::bad_alloc&) {
        return answer(imaging::decoder::StatusUnreadable) == 0 ? 4 : 3;
    } catch (const std::exception&) {
        return answer(imaging::decoder::StatusUnreadable) == 0 ? 4 : 3;
    }
}
