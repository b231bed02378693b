/*
 * Decodes images from files or streams into straight-alpha pixels and blends them onto GDI
 * bitmaps. Loading, drawing and GetHBITMAP first ask whether a start-up token is outstanding, so
 * GdiplusStartup has to come before them. Both Bitmap constructors read all bytes and pass them to
 * Decode, which fixes the load status that later calls check. Failures are returned and also kept
 * in the object until GetLastStatus reads them.
 */
#include "platform/image/Gdiplus.h"

#include "platform/image/ImageCodec.h"
#include "platform/win/TextConversion.h"

#include <atomic>
#include <cmath>
#include <fstream>
#include <mutex>
#include <set>

namespace Gdiplus {

namespace {

// The largest image file or stream read: far above any image the system ships.
constexpr std::size_t kMaxImageBytes = std::size_t(64) << 20;

// Tokens count up from 1 and are not reused, so shutting down an old token twice cannot end
// someone else's start-up. The lock covers both the set and the counter.
struct SStartups {
    std::mutex lock;
    std::set<ULONG_PTR> tokens;
    ULONG_PTR next = 1;
};

SStartups &Startups()
{
    // Allocated once and not destroyed, so objects used during the program's exit can still ask
    // for it.
    static auto *startups = new SStartups;
    return *startups;
}

bool Started()
{
    SStartups &startups = Startups();
    std::lock_guard lock(startups.lock);
    return !startups.tokens.empty();
}

Status ReadFile(const WCHAR *path, std::vector<unsigned char> &bytes)
{
    if (!path)
        return InvalidParameter;
    std::ifstream file(Utf16ToUtf8(path), std::ios::binary | std::ios::ate);
    if (!file)
        return InvalidParameter;
    // The file was opened at its end, so the position is its size. A failed tellg gives -1, which
    // becomes a huge number here and is refused by the limit below.
    const auto size = static_cast<std::size_t>(file.tellg());
    if (size > kMaxImageBytes)
        return OutOfMemory;
    bytes.resize(size);
    file.seekg(0);
    return file.read(reinterpret_cast<char *>(bytes.data()), static_cast<std::streamsize>(size)) ? Ok : Win32Error;
}

Status ReadStream(IStream *stream, std::vector<unsigned char> &bytes)
{
    if (!stream)
        return InvalidParameter;
    unsigned char chunk[16384];
    for (;;) {
        ULONG read = 0;
        const HRESULT hr = stream->Read(chunk, sizeof chunk, &read);
        if (FAILED(hr))
            return Win32Error;
        // Appended before the end is tested, because a last short read can bring bytes together
        // with S_FALSE. Testing the limit after each chunk stops a stream that does not end.
        bytes.insert(bytes.end(), chunk, chunk + read);
        if (bytes.size() > kMaxImageBytes)
            return OutOfMemory;
        if (hr == S_FALSE || read == 0)
            return Ok;
    }
}

// `source` over `target` (straight alpha both): the standard source-over blend, rounded.
void Blend(const std::uint8_t *source, std::uint8_t *target)
{
    // Colours are weighted by alpha and divided by the resulting alpha, since they are stored
    // unmultiplied. White at alpha 128 over opaque black gives 255 * 128 / 255 = 128 with alpha
    // 255. When both alphas are 0 the colour becomes 0, which avoids a division by zero.
    const double sa = source[3] / 255.0, ta = target[3] / 255.0;
    const double outA = sa + ta * (1 - sa);
    for (int c = 0; c < 3; ++c) {
        const double value = outA > 0 ? (source[c] * sa + target[c] * ta * (1 - sa)) / outA : 0;
        target[c] = static_cast<std::uint8_t>(std::lround(value));
    }
    target[3] = static_cast<std::uint8_t>(std::lround(outA * 255));
}

} // namespace

Status GdiplusStartup(ULONG_PTR *token, const GdiplusStartupInput *input, GdiplusStartupOutput *)
{
    if (!token || !input)
        return InvalidParameter;
    if (input->GdiplusVersion != 1)
        return UnsupportedGdiplusVersion;
    SStartups &startups = Startups();
    std::lock_guard lock(startups.lock);
    *token = startups.next++;
    startups.tokens.insert(*token);
    return Ok;
}

void GdiplusShutdown(ULONG_PTR token)
{
    SStartups &startups = Startups();
    std::lock_guard lock(startups.lock);
    // With two start-ups, one shutdown leaves the other token in the set and the library still
    // counts as started. An unknown token changes nothing.
    startups.tokens.erase(token);
}

Status Image::GetLastStatus() const
{
    const Status last = m_lastStatus;
    // Falls back to the load status: a failed load is reported again at each call, while a bad
    // GetPixel is reported once.
    m_lastStatus = m_loadStatus;
    return last;
}

Status Image::SetStatus(Status status) const
{
    // A success does not wipe an earlier failure, which stays until GetLastStatus reads it.
    if (status != Ok)
        m_lastStatus = status;
    return status;
}

Bitmap::Bitmap(const WCHAR *file, BOOL)
{
    std::vector<unsigned char> bytes;
    const Status read = Started() ? ReadFile(file, bytes) : GdiplusNotInitialized;
    Decode(read, bytes);
}

Bitmap::Bitmap(IStream *stream, BOOL)
{
    std::vector<unsigned char> bytes;
    const Status read = Started() ? ReadStream(stream, bytes) : GdiplusNotInitialized;
    Decode(read, bytes);
}

// A failed read keeps its own status; bytes that were read but cannot be decoded give
// UnknownImageFormat. In both cases m_pixels keeps its default value.
void Bitmap::Decode(Status readStatus, const std::vector<unsigned char> &bytes)
{
    Status status = readStatus;
    if (status == Ok) {
        auto decoded = DecodeImage(bytes);
        if (decoded)
            m_pixels = std::move(*decoded);
        else
            status = UnknownImageFormat;
    }
    m_loadStatus = m_lastStatus = status;
}

Bitmap *Bitmap::FromFile(const WCHAR *file, BOOL useEmbeddedColorManagement)
{
    // An object comes back even when loading failed, so the caller checks GetLastStatus and
    // deletes it either way.
    return new Bitmap(file, useEmbeddedColorManagement);
}

Bitmap *Bitmap::FromStream(IStream *stream, BOOL useEmbeddedColorManagement)
{
    return new Bitmap(stream, useEmbeddedColorManagement);
}

Status Bitmap::GetPixel(INT x, INT y, Color *color) const
{
    if (m_loadStatus != Ok)
        return SetStatus(m_loadStatus);
    if (!color || x < 0 || y < 0 || x >= m_pixels.width || y >= m_pixels.height)
        return SetStatus(InvalidParameter);
    *color = Color(m_pixels.Argb(x, y));
    return Ok;
}

Status Bitmap::GetHBITMAP(const Color &background, HBITMAP *bitmap) const
{
    if (!bitmap)
        return SetStatus(InvalidParameter);
    *bitmap = nullptr;
    if (!Started())
        return SetStatus(GdiplusNotInitialized);
    if (m_loadStatus != Ok)
        return SetStatus(m_loadStatus);
    // The canvas starts out filled with the background, and the image is blended onto it pixel by
    // pixel; the image's own pixels stay unchanged.
    SPixels composed(m_pixels.width, m_pixels.height, background.GetValue());
    for (LONG y = 0; y < composed.height; ++y)
        for (LONG x = 0; x < composed.width; ++x)
            Blend(m_pixels.At(x, y), composed.At(x, y));
    *bitmap = CreateBitmapFromPixels(std::move(composed));
    return *bitmap ? Ok : SetStatus(OutOfMemory);
}

Graphics::Graphics(HDC dc) : m_dc(dc)
{
    if (!Started())
        m_lastStatus = GdiplusNotInitialized;
    else if (!FindDeviceContext(dc))
        m_lastStatus = InvalidParameter;
}

// Unlike an image's, this status goes back to Ok even after a failed construction; DrawImage
// checks the start-up and the context again itself.
Status Graphics::GetLastStatus() const { return std::exchange(m_lastStatus, Ok); }

Status Graphics::SetStatus(Status status) const
{
    if (status != Ok)
        m_lastStatus = status;
    return status;
}

Status Graphics::DrawImage(Image *image, INT x, INT y, INT width, INT height)
{
    if (!Started())
        return SetStatus(GdiplusNotInitialized);
    // Looked up at each call, because the handle may have stopped being valid since the
    // constructor ran.
    auto context = FindDeviceContext(m_dc);
    if (!context || !image || image->m_loadStatus != Ok || width < 0 || height < 0)
        return SetStatus(InvalidParameter);
    const SPixels &source = image->m_pixels;
    if (width == 0 || height == 0)
        return Ok;
    ChangeBitmapPixels(context->state.bitmap, [&](SPixels &target) {
        // Starting at -y skips the rows above the target: y = -3 begins with row 3 of the drawn
        // image. The second condition cuts off the rows below it.
        for (INT dy = std::max(0, -y); dy < height && y + dy < target.height; ++dy) {
            // Takes the source row under the target row's centre, (dy + 0.5) * source / target in
            // whole numbers. Four source rows drawn into two give 1 * 4 / 4 = 1 and 3 * 4 / 4 = 3.
            // The result stays below source.height because dy is below height, and 64 bits keep
            // the product from overflowing.
            const LONG sy = static_cast<LONG>((2 * std::int64_t(dy) + 1) * source.height / (2 * std::int64_t(height)));
            for (INT dx = std::max(0, -x); dx < width && x + dx < target.width; ++dx) {
                const LONG sx = static_cast<LONG>((2 * std::int64_t(dx) + 1) * source.width / (2 * std::int64_t(width)));
                Blend(source.At(sx, sy), target.At(x + dx, y + dy));
            }
        }
    });
    return Ok;
}

} // namespace Gdiplus
