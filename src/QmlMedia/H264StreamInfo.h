#pragma once

#include <QSize>

#include <cstddef>

/// What an H.264 stream's sequence parameter set tells before a picture is decoded.
namespace H264StreamInfo {

/// The visible (cropped) picture size of the first sequence parameter set in an
/// Annex B access unit, looked for up to its first slice; an invalid size when there
/// is none or it does not parse. Only 4:2:0 and monochrome streams are answered.
QSize visibleSize(const void* data, size_t size);

} // namespace H264StreamInfo
