#pragma once

#include <string>

#include <vlc/vlc.h>

namespace vlc {

/// Owns one reference on a libvlc media; may be null.
class media
{
public:
    media() = default;
    /// add_ref true takes a new reference; false adopts the one the caller holds.
    media(libvlc_media_t* md, bool add_ref);
    media(const media& other);
    media(media&& other) noexcept;
    media& operator=(const media& other);
    media& operator=(media&& other) noexcept;
    ~media();

    void release_media();

    libvlc_media_t* get_md() const { return m_media; }
    bool is_null() const { return m_media == nullptr; }

    std::string mrl() const;
    std::string meta(libvlc_meta_t type) const;
    void set_meta(libvlc_meta_t type, const std::string& value);
    bool is_parsed() const;
    void parse();

private:
    libvlc_media_t* m_media = nullptr;
};

} // namespace vlc
