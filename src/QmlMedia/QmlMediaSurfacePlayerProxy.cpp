/*
 * Adds a video output to the player proxy and lets two proxies trade streams while surfaces stay
 * with their picture.
 */
#include "QmlMediaSurfacePlayerProxy.h"

#include "QmlMediaVideoOutput.h"
#include "QmlMediaVideoSurface.h"
#include "player.h"

#include <QList>

QmlMediaSurfacePlayerProxy::QmlMediaSurfacePlayerProxy(std::shared_ptr<vlc::player> player, QObject* parent)
    : QmlMediaPlayerProxy(std::move(player), parent)
    , m_videoOutput(new QmlMediaVideoOutput(m_player))
{
}

QmlMediaSurfacePlayerProxy::~QmlMediaSurfacePlayerProxy()
{
    delete m_videoOutput;
    m_videoOutput = nullptr;
}

void QmlMediaSurfacePlayerProxy::classBegin()
{
    QmlMediaPlayerProxy::classBegin();
}

void QmlMediaSurfacePlayerProxy::componentComplete()
{
    QmlMediaPlayerProxy::componentComplete();
    m_videoOutput->init();
}

void QmlMediaSurfacePlayerProxy::swap(QmlMediaSurfacePlayerProxy* other)
{
    if (!other || other == this)
        return;

    // Both lists are taken before detaching, since the loops at the end need to know who showed
    // which stream.
    const QList<QmlMediaVideoSurface*> mine = m_videoOutput->videoSurfaces();
    const QList<QmlMediaVideoSurface*> theirs = other->m_videoOutput->videoSurfaces();
    for (QmlMediaVideoSurface* surface : mine)
        surface->setSource(nullptr);
    for (QmlMediaVideoSurface* surface : theirs)
        surface->setSource(nullptr);

    // Exchanges the contents of the two player objects; each proxy keeps its own m_player pointer,
    // so its helpers' references stay valid.
    m_player->swap(*other->m_player);
    std::swap(m_videoOutput, other->m_videoOutput);
    // Each output follows its stream, so it names the player object that now holds it.
    m_videoOutput->setPlayer(m_player);
    other->m_videoOutput->setPlayer(other->m_player);

    // A surface that showed this proxy's stream finds it in the other one now, and the reverse
    // holds for theirs.
    for (QmlMediaVideoSurface* surface : mine)
        surface->setSource(other);
    for (QmlMediaVideoSurface* surface : theirs)
        surface->setSource(this);
}
