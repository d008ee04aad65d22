/*
 * Finds the visible picture size of an H.264 byte stream by reading its first sequence parameter
 * set. The scan looks for start codes, copies the parameter set without its emulation prevention
 * bytes into a short buffer, and hands that to a parser that walks the fields bit by bit. A read
 * failure stays set in the bit reader, so the parser can read on and check once near the end.
 * Whatever cannot be found, parsed or supported gives an invalid QSize.
 */
#include "H264StreamInfo.h"

#include <QByteArray>

#include <cstdint>

namespace {

constexpr int spsType = 7;
// Bounds the copy when no further start code follows; a parameter set that needs more bytes fails
// in the bit reader.
constexpr size_t maxSpsBytes = 256;

// Reads bits of a NAL unit payload whose emulation prevention bytes are removed.
class BitReader
{
public:
    explicit BitReader(const QByteArray& bytes)
        : m_bytes(bytes)
    {
    }

    bool failed() const { return m_failed; }
    void fail() { m_failed = true; }

    // Takes the highest bit of each byte first: position 10 is byte 1, shifted right by 5. Past
    // the end it gives 0 and marks the failure.
    unsigned bit()
    {
        if (m_position >= size_t(m_bytes.size()) * 8) {
            m_failed = true;
            return 0;
        }
        const auto byte = uchar(m_bytes.at(int(m_position / 8)));
        const unsigned value = (byte >> (7 - m_position % 8)) & 1u;
        ++m_position;
        return value;
    }

    unsigned bits(int count)
    {
        unsigned value = 0;
        for (int i = 0; i < count; ++i)
            value = (value << 1) | bit();
        return value;
    }

    // Exp-Golomb, unsigned; values past 32 bits count as a parse failure.
    unsigned ue()
    {
        int zeros = 0;
        while (bit() == 0 && !m_failed) {
            // The limit keeps the shift below within 32 bits.
            if (++zeros > 31) {
                m_failed = true;
                return 0;
            }
        }
        if (m_failed)
            return 0;
        // The bits 00101 have two leading zeros, so the value is 3 + 1 = 4.
        return ((1u << zeros) - 1u) + bits(zeros);
    }

    // Maps 1, 2, 3, 4 to 1, -1, 2, -2.
    int se()
    {
        const unsigned value = ue();
        return (value & 1u) ? int((value + 1) / 2) : -int(value / 2);
    }

private:
    // Only a reference, so the array must outlive the reader.
    const QByteArray& m_bytes;
    size_t m_position = 0;
    bool m_failed = false;
};

// The values are not kept, but they must be followed: once next becomes 0, the rest of the list
// has no bits in the stream. With last 8, a delta of -8 does this.
void skipScalingList(BitReader& reader, int count)
{
    int last = 8;
    int next = 8;
    for (int i = 0; i < count && !reader.failed(); ++i) {
        if (next != 0) {
            // delta_scale lies within -128..127.
            const int delta = reader.se();
            if (delta < -128 || delta > 127) {
                reader.fail();
                return;
            }
            next = (last + delta + 256) % 256;
        }
        last = next == 0 ? last : next;
    }
}

// Fields have variable length, so even unused ones must be read in order to reach the size.
QSize parseSps(const QByteArray& rbsp)
{
    BitReader reader(rbsp);
    const unsigned profile = reader.bits(8);
    reader.bits(16); // constraint flags, level
    reader.ue();     // seq_parameter_set_id
    unsigned chromaFormat = 1;
    bool separatePlanes = false;
    // Only these profiles carry the chroma, bit depth and scaling fields; the others imply 4:2:0,
    // the default above.
    switch (profile) {
    case 100: case 110: case 122: case 244: case 44: case 83: case 86: case 118: case 128: case 138:
    case 139: case 134: case 135:
        chromaFormat = reader.ue();
        if (chromaFormat == 3)
            separatePlanes = reader.bit() != 0;
        reader.ue(); // bit_depth_luma_minus8
        reader.ue(); // bit_depth_chroma_minus8
        reader.bit(); // qpprime_y_zero_transform_bypass_flag
        if (reader.bit()) {
            const int lists = chromaFormat == 3 ? 12 : 8;
            for (int i = 0; i < lists && !reader.failed(); ++i) {
                if (reader.bit())
                    skipScalingList(reader, i < 6 ? 16 : 64);
            }
        }
        break;
    default:
        break;
    }
    reader.ue(); // log2_max_frame_num_minus4
    const unsigned pocType = reader.ue();
    if (pocType == 0) {
        reader.ue();
    } else if (pocType == 1) {
        reader.bit();
        reader.se();
        reader.se();
        const unsigned cycle = reader.ue();
        // The standard allows at most 255, which also bounds the loop on damaged data.
        if (cycle > 255)
            return QSize();
        for (unsigned i = 0; i < cycle && !reader.failed(); ++i)
            reader.se();
    }
    reader.ue(); // max_num_ref_frames
    reader.bit(); // gaps_in_frame_num_value_allowed_flag
    const unsigned widthMbs = reader.ue() + 1;
    const unsigned heightUnits = reader.ue() + 1;
    const bool frameMbsOnly = reader.bit() != 0;
    if (!frameMbsOnly)
        reader.bit(); // mb_adaptive_frame_field_flag
    reader.bit(); // direct_8x8_inference_flag
    unsigned cropLeft = 0, cropRight = 0, cropTop = 0, cropBottom = 0;
    if (reader.bit()) {
        cropLeft = reader.ue();
        cropRight = reader.ue();
        cropTop = reader.ue();
        cropBottom = reader.ue();
    }
    // The crop units below cover monochrome and 4:2:0 only.
    if (reader.failed() || separatePlanes || (chromaFormat != 0 && chromaFormat != 1))
        return QSize();
    if (widthMbs > 1024 || heightUnits > 1024)
        return QSize();

    const unsigned fieldFactor = frameMbsOnly ? 1u : 2u;
    const unsigned cropUnitX = chromaFormat == 0 ? 1u : 2u;
    const unsigned cropUnitY = (chromaFormat == 0 ? 1u : 2u) * fieldFactor;
    const qint64 width = qint64(widthMbs) * 16 - qint64(cropUnitX) * (qint64(cropLeft) + cropRight);
    // For 1080 lines, 68 units give 1088, less 2 * 4 cropped. Field coding has 34 units of 32
    // lines and a crop unit of 4, so a crop of 2 gives the same.
    const qint64 height = qint64(heightUnits) * 16 * fieldFactor - qint64(cropUnitY) * (qint64(cropTop) + cropBottom);
    if (width <= 0 || height <= 0)
        return QSize();
    return QSize(int(width), int(height));
}

} // namespace

QSize H264StreamInfo::visibleSize(const void* data, size_t size)
{
    const auto* bytes = static_cast<const uchar*>(data);
    if (!bytes)
        return QSize();
    size_t i = 0;
    // Leaves room for the header byte after the start code.
    while (i + 3 < size) {
        // A start code, 00 00 01 (a four-byte one ends the same way).
        if (bytes[i] != 0 || bytes[i + 1] != 0 || bytes[i + 2] != 1) {
            ++i;
            continue;
        }
        const size_t header = i + 3;
        const int type = bytes[header] & 0x1f;
        if (type >= 1 && type <= 5)
            return QSize(); // a slice: the parameter sets come before it
        if (type != spsType) {
            i = header;
            continue;
        }
        QByteArray rbsp;
        int zeros = 0;
        for (size_t k = header + 1; k < size && size_t(rbsp.size()) < maxSpsBytes; ++k) {
            const uchar byte = bytes[k];
            // In 00 00 03 the 3 was inserted by the encoder and is not payload.
            if (zeros >= 2 && byte == 3) {
                zeros = 0;
                continue;
            }
            if (zeros >= 2 && byte <= 1)
                break; // the next start code
            zeros = byte == 0 ? zeros + 1 : 0;
            rbsp.append(char(byte));
        }
        // The first parameter set decides, even if it does not parse.
        return parseSps(rbsp);
    }
    return QSize();
}
