#pragma once

#include "QmlMediaI420Frame.h"

#include <QColor>
#include <QSharedPointer>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

/// A picture in four quadrants of known colours: top-left, top-right, bottom-left,
/// bottom-right. The bytes past each row's width are filled with values that would
/// show up in a wrong colour should a pitch be misread.
namespace I420TestPicture {

struct Yuv {
    int y;
    int u;
    int v;
};

// Chosen so that a transposed matrix or swapped chroma planes change every colour.
inline const std::array<Yuv, 4> quadrants = {{
    {81, 90, 240},  // red
    {145, 54, 34},  // green
    {41, 240, 110}, // blue
    {210, 16, 146}, // yellow
}};

/// The colour the shader gives for one quadrant (ITU-R BT.601, limited range).
inline QColor expectedColour(int quadrant)
{
    const Yuv c = quadrants[size_t(quadrant)];
    const double y = c.y / 255.0 - 0.0625;
    const double u = c.u / 255.0 - 0.5;
    const double v = c.v / 255.0 - 0.5;
    auto channel = [](double value) { return int(std::lround(std::clamp(value, 0.0, 1.0) * 255)); };
    return QColor(channel(1.164 * y + 1.596 * v), channel(1.164 * y - 0.391 * u - 0.813 * v),
                  channel(1.164 * y + 2.018 * u));
}

inline int quadrantAt(int x, int y, int width, int height)
{
    return (y < height / 2 ? 0 : 2) + (x < width / 2 ? 0 : 1);
}

/// colourShift rotates the colours over the quadrants.
inline QSharedPointer<QmlMediaI420Frame> make(int width, int height, int colourShift = 0)
{
    auto frame = QSharedPointer<QmlMediaI420Frame>::create(unsigned(width), unsigned(height));
    const int w = frame->width();
    const int h = frame->height();
    for (int plane = 0; plane < 3; ++plane) {
        const int shift = plane == 0 ? 0 : 1;
        uchar* bytes = frame->plane(plane);
        // Padding: dark luma, extreme chroma.
        std::memset(bytes, plane == 0 ? 0 : 255, frame->planeSize(plane));
        for (int row = 0; row < int(frame->lines(plane)); ++row) {
            for (int column = 0; column < (w >> shift); ++column) {
                const int quadrant = (quadrantAt(column << shift, row << shift, w, h) + colourShift) % 4;
                const Yuv c = quadrants[size_t(quadrant)];
                bytes[row * int(frame->pitch(plane)) + column] = uchar(plane == 0 ? c.y : plane == 1 ? c.u : c.v);
            }
        }
    }
    return frame;
}

} // namespace I420TestPicture
