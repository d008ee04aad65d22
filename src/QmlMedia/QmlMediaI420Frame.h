#pragma once

#include <QByteArray>
#include <QImage>
#include <QRectF>
#include <QSize>
#include <QtGlobal>

/// One planar I420 picture: the Y, U and V planes one after the other in one buffer.
///
/// Normally the picture is exactly the video's visible size. When that size is not
/// known before decoding, libvlc scales the video into the whole picture, padding
/// included, so every line holds picture content; videoSize() is then the size libvlc
/// reports for the video and fixes the shape the picture is drawn in.
class QmlMediaI420Frame
{
public:
    static constexpr int planeCount = 3;

    QmlMediaI420Frame() = default;
    /// A picture of width x height pixels, both made even, with the plane layout of
    /// layout(); the pixels are left uninitialised.
    QmlMediaI420Frame(unsigned width, unsigned height);
    Q_DISABLE_COPY(QmlMediaI420Frame)

    /// Plane pitches and line counts for an even width and height: pitches rounded up
    /// to a multiple of 4, so that rows read with OpenGL's default 4-byte alignment
    /// match them.
    static void layout(quint16 width, quint16 height, unsigned pitches[planeCount],
                       unsigned lines[planeCount]);

    bool isValid() const { return m_width != 0 && m_height != 0; }
    /// Zeroes the sizes; the buffer stays.
    void clear();

    quint16 width() const { return m_width; }
    quint16 height() const { return m_height; }
    unsigned pitch(int plane) const { return m_pitches[plane]; }
    unsigned lines(int plane) const { return m_lines[plane]; }
    quint32 planeSize(int plane) const { return m_planeSizes[plane]; }
    const uchar* plane(int plane) const;
    uchar* plane(int plane);
    const QByteArray& buffer() const { return m_buffer; }

    /// The size libvlc reports for the video; the picture's own size until known.
    QSize videoSize() const;
    void setVideoSize(const QSize& size) { m_videoSize = size; }
    /// Video lines shown: a 944-pixel-wide video shows 480 lines and a 1280-pixel-wide
    /// one 720, when it has at least that many; any other shows all.
    int shownVideoHeight() const;
    /// The part of the picture shown, in texture coordinates (0..1).
    QRectF sourceRect() const;
    /// Width over height of what is shown; the recorder's 944 x 480 and 720 x 240
    /// pictures are drawn at 16:9 and 3:2.
    qreal aspectRatio() const;

    /// Samples use the full 0..255 range (a "J420" stream) rather than 16..235.
    bool isFullRange() const { return m_fullRange; }
    void setFullRange(bool fullRange) { m_fullRange = fullRange; }

    /// The picture converted to RGB on the CPU (ITU-R BT.601, in the picture's range).
    QImage toImage() const;

private:
    QByteArray m_buffer;
    quint16 m_width = 0;
    quint16 m_height = 0;
    unsigned m_pitches[planeCount] = {0, 0, 0};
    unsigned m_lines[planeCount] = {0, 0, 0};
    quint32 m_planeOffsets[planeCount] = {0, 0, 0};
    quint32 m_planeSizes[planeCount] = {0, 0, 0};
    QSize m_videoSize;
    bool m_fullRange = false;
};
