/*
 * Manages one counted reference on a libvlc media: copies retain, moves transfer, and destruction
 * releases. Metadata and parse calls on a null media do nothing or answer an empty or false value.
 */
#include "media.h"

#include <utility>

namespace vlc {

namespace {

// Copies a string libvlc handed over and frees it the way libvlc asks.
std::string take_string(char* s)
{
    if (!s)
        return std::string();
    std::string result(s);
    // The memory comes from libvlc's C runtime, which may differ from ours on some platforms, so
    // plain free() would not do.
    libvlc_free(s);
    return result;
}

} // namespace

media::media(libvlc_media_t* md, bool add_ref)
    : m_media(md)
{
    if (m_media && add_ref)
        libvlc_media_retain(m_media);
}

media::media(const media& other)
    : m_media(other.m_media)
{
    if (m_media)
        libvlc_media_retain(m_media);
}

media::media(media&& other) noexcept
    : m_media(std::exchange(other.m_media, nullptr))
{
}

media& media::operator=(const media& other)
{
    // Retaining before releasing makes self-assignment work: a count of 1 goes to 2 and back to 1,
    // instead of reaching 0 and destroying the media.
    if (other.m_media)
        libvlc_media_retain(other.m_media);
    release_media();
    m_media = other.m_media;
    return *this;
}

media& media::operator=(media&& other) noexcept
{
    // Moving onto itself would otherwise release the reference and leave the object null.
    if (this != &other) {
        release_media();
        m_media = std::exchange(other.m_media, nullptr);
    }
    return *this;
}

media::~media()
{
    release_media();
}

void media::release_media()
{
    if (m_media) {
        libvlc_media_release(m_media);
        m_media = nullptr;
    }
}

std::string media::mrl() const
{
    return m_media ? take_string(libvlc_media_get_mrl(m_media)) : std::string();
}

std::string media::meta(libvlc_meta_t type) const
{
    return m_media ? take_string(libvlc_media_get_meta(m_media, type)) : std::string();
}

void media::set_meta(libvlc_meta_t type, const std::string& value)
{
    if (m_media)
        libvlc_media_set_meta(m_media, type, value.c_str());
}

bool media::is_parsed() const
{
    // False also while parsing is still running, or after it failed or timed out.
    return m_media && libvlc_media_get_parsed_status(m_media) == libvlc_media_parsed_status_done;
}

void media::parse()
{
    // Asynchronous and local only: a blocking parse would wait on the in-memory input.
    if (m_media)
        libvlc_media_parse_with_options(m_media, libvlc_media_parse_local, -1);
}

} // namespace vlc
