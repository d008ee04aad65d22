#pragma once

#include "NvrMetadataPoint.h"
#include "QmlMediaPlayer.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSharedPointer>

class FrameSource;
class MetadataAdapter;
class NvrGenericFrame;

/// A playback engine: plays one recording through a video and an audio frame source
/// per channel. The player view obtains one per opened recording from the factory
/// and owns it.
class FrameManager : public QObject
{
    Q_OBJECT

public:
    explicit FrameManager(QObject* parent = nullptr);
    /// An engine that hands the metadata of the frames on show to metadata (none
    /// when null).
    explicit FrameManager(MetadataAdapter* metadata, QObject* parent = nullptr);
    /// Frees only the two tables; the sources belong to the subclass.
    ~FrameManager() override;

    /// The player of the channel's video source, owned by the engine; null for a
    /// channel without one.
    Q_INVOKABLE QmlMediaPlayer* getVlcPlayer(int channel) const;

    FrameSource* videoSource(int channel) const { return m_videoSources.value(channel); }
    FrameSource* audioSource(int channel) const { return m_audioSources.value(channel); }

public slots:
    virtual void play();
    virtual void pause();
    virtual void seek(float position);
    virtual void stop();
    virtual void deinitialize();

    /// Takes ownership of a frame the reader has produced and routes it to the
    /// sources of its channel.
    void newFrame(NvrGenericFrame* frame);

signals:
    void onFileFinished();
    /// The recording could not be read on (its server stopped answering); playback
    /// stops where it is, and the end is not announced.
    void onReadError();
    void onSourceInUseUpdate(int channel, bool inUse);

protected slots:
    /// Hands a frame's metadata, as a player takes the frame, to the metadata target.
    void metadataReceived(QSharedPointer<NvrMetadataPoint> metadata, bool isMainChannel);

protected:
    /// Routes one frame; the base frees it.
    virtual void routeFrame(NvrGenericFrame* frame);

    QHash<int, FrameSource*> m_videoSources;
    QHash<int, FrameSource*> m_audioSources;

private:
    QPointer<MetadataAdapter> m_metadata;
};
