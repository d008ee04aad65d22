/*
 * Stores an I420 picture in one buffer and works out how it is to be shown. The constructor fixes
 * the plane layout once; plane() and toImage() depend on those offsets and pitches. The display
 * methods build on each other: videoSize() chooses the reported or the stored size,
 * shownVideoHeight() limits its lines, and sourceRect() and aspectRatio() follow from both.
 */
#include "QmlMediaI420Frame.h"

#include <algorithm>

namespace {

unsigned roundUp4(unsigned value)
{
    // Adding 3 and clearing the low two bits gives 361 -> 364, while 364 stays as it is.
    return (value + 3u) & ~3u;
}

quint16 even(unsigned value)
{
    // Odd sizes grow by one, 719 -> 720, so that the halved chroma planes cover every pixel.
    return quint16(value + (value & 1u));
}

int clampByte(int value)
{
    return std::min(255, std::max(0, value));
}

} // namespace

QmlMediaI420Frame::QmlMediaI420Frame(unsigned width, unsigned height)
    : m_width(even(width))
    , m_height(even(height))
{
    layout(m_width, m_height, m_pitches, m_lines);
    quint32 offset = 0;
    for (int i = 0; i < planeCount; ++i) {
        m_planeOffsets[i] = offset;
        m_planeSizes[i] = m_pitches[i] * m_lines[i];
        offset += m_planeSizes[i];
    }
    m_buffer = QByteArray(int(offset), Qt::Uninitialized);
}

void QmlMediaI420Frame::layout(quint16 width, quint16 height, unsigned pitches[planeCount],
                               unsigned lines[planeCount])
{
    pitches[0] = roundUp4(width);
    pitches[1] = pitches[2] = roundUp4(width / 2u);
    lines[0] = height;
    lines[1] = lines[2] = height / 2u;
}

void QmlMediaI420Frame::clear()
{
    m_width = 0;
    m_height = 0;
    for (int i = 0; i < planeCount; ++i) {
        m_pitches[i] = 0;
        m_lines[i] = 0;
        m_planeOffsets[i] = 0;
        m_planeSizes[i] = 0;
    }
    m_videoSize = QSize();
    m_fullRange = false;
}

const uchar* QmlMediaI420Frame::plane(int plane) const
{
    return reinterpret_cast<const uchar*>(m_buffer.constData()) + m_planeOffsets[plane];
}

uchar* QmlMediaI420Frame::plane(int plane)
{
    // Never shared (copies are disabled), so data() does not detach.
    return reinterpret_cast<uchar*>(m_buffer.data()) + m_planeOffsets[plane];
}

QSize QmlMediaI420Frame::videoSize() const
{
    if (m_videoSize.width() > 0 && m_videoSize.height() > 0)
        return m_videoSize;
    return QSize(m_width, m_height);
}

int QmlMediaI420Frame::shownVideoHeight() const
{
    const QSize video = videoSize();
    // A 944 x 488 video shows 480 lines, while a 944 x 470 one keeps all 470.
    if (video.width() == 944 && video.height() >= 480)
        return 480;
    if (video.width() == 1280 && video.height() >= 720)
        return 720;
    return video.height();
}

QRectF QmlMediaI420Frame::sourceRect() const
{
    const int videoHeight = videoSize().height();
    if (videoHeight <= 0)
        return QRectF(0, 0, 1, 1);
    // Drops the surplus lines at the bottom: 480 of 488 gives a height of about 0.984.
    return QRectF(0, 0, 1, qreal(shownVideoHeight()) / videoHeight);
}

qreal QmlMediaI420Frame::aspectRatio() const
{
    const int width = videoSize().width();
    const int height = shownVideoHeight();
    // Tests the shown height, so a 944 x 488 video also gets 16:9.
    if (width == 944 && height == 480)
        return 16.0 / 9.0;
    if (width == 720 && height == 240)
        return 1.5;
    if (height <= 0)
        return 0;
    return qreal(width) / height;
}

QImage QmlMediaI420Frame::toImage() const
{
    if (!isValid())
        return QImage();
    // Converts the whole stored picture; the cropping of sourceRect() is not applied here.
    QImage image(m_width, m_height, QImage::Format_RGB32);
    const uchar* yPlane = plane(0);
    const uchar* uPlane = plane(1);
    const uchar* vPlane = plane(2);
    // Fixed point (x 1024) of the shader's matrices.
    const int lumaScale = m_fullRange ? 1024 : 1192;
    const int lumaOffset = m_fullRange ? 0 : 16;
    const int rFromV = m_fullRange ? 1436 : 1634;
    const int gFromU = m_fullRange ? 352 : 400;
    const int gFromV = m_fullRange ? 731 : 833;
    const int bFromU = m_fullRange ? 1815 : 2066;
    for (int y = 0; y < m_height; ++y) {
        auto* out = reinterpret_cast<QRgb*>(image.scanLine(y));
        const uchar* yRow = yPlane + y * m_pitches[0];
        // Each chroma row serves two picture lines, and each chroma sample two pixels across.
        const uchar* uRow = uPlane + (y / 2) * m_pitches[1];
        const uchar* vRow = vPlane + (y / 2) * m_pitches[2];
        for (int x = 0; x < m_width; ++x) {
            const int c = lumaScale * (int(yRow[x]) - lumaOffset);
            const int d = int(uRow[x / 2]) - 128;
            const int e = int(vRow[x / 2]) - 128;
            // Adding 512, half of 1024, rounds to nearest. Limited-range white, Y = 235, gives
            // (1192 * 219 + 512) >> 10 = 255.
            const int r = (c + rFromV * e + 512) >> 10;
            const int g = (c - gFromU * d - gFromV * e + 512) >> 10;
            const int b = (c + bFromU * d + 512) >> 10;
            // Strong colours overshoot: Y = 235 with V = 240 gives a red of 434, which must be cut
            // to 255 to fit its byte.
            out[x] = qRgb(clampByte(r), clampByte(g), clampByte(b));
        }
    }
    return image;
}
