/*
 * Creates Qarn4FrameManager engines, handing each the same metadata adapter and log. Both are
 * plain pointers that are not owned here and must outlive their use.
 */
#include "FrameManagerFactory.h"

#include "FrameManager.h"
#include "NvrPlaybackFile.h"
#include "Qarn4FrameManager.h"

FrameManagerFactory::FrameManagerFactory(QObject* parent)
    : QObject(parent)
{
}

FrameManagerFactory::FrameManagerFactory(MetadataAdapter* metadata, LogManager* log, QObject* parent)
    : QObject(parent)
    , m_metadata(metadata)
    , m_log(log)
{
}

FrameManager* FrameManagerFactory::getQarn4FrameManager(NvrPlaybackFile* file)
{
    return new Qarn4FrameManager(file, m_metadata, m_log);
}
