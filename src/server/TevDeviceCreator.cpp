/*
 * Builds a fresh link configuration from the settings on each call and hands it to the stream
 * maker. The creator keeps a plain pointer to the settings, which therefore have to outlive it.
 */
#include "TevDeviceCreator.h"

#include "SettingsManager.h"

TevDeviceCreator::TevDeviceCreator(SettingsManager* settings, StreamMaker maker)
    : m_settings(settings)
    , m_maker(std::move(maker))
{
}

QIODevice* TevDeviceCreator::operator()(const QString& path) const
{
    if (!m_settings || !m_maker)
        return nullptr;
    TevLinkConfig config = TevLinkConfig::fromSettings(m_settings->persistantSettings());
    // These three come from the manager's getters and replace whatever fromSettings put there.
    config.host = m_settings->getTevAddress();
    config.port = m_settings->getTevPort();
    config.shareKey = m_settings->getTevShareKey();
    return m_maker(path, config);
}

RecordingDeviceFactory::Creator TevDeviceCreator::creator(SettingsManager* settings, StreamMaker maker)
{
    if (!settings || !maker)
        return {};
    return TevDeviceCreator(settings, std::move(maker));
}
