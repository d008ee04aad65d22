#pragma once

#include <QList>
#include <QMutex>

class NvrGenericFrame;
class Qarn4FileParser;
class QObject;

/// Carries what the reader produces on its thread to the engine on the main thread:
/// frames, and null for the end of the recording, in the order they were read.
///
/// Holding both ends of the hand-over gives the engine two guarantees that queued
/// signals would not: nothing read before a repositioning is delivered after it
/// (clear() once the reader has been positioned), and no more than maxPending
/// entries wait for the main thread (the reader is held until they are taken).
/// Shared by the engine and the reader's connections, so a reader thread that
/// outlives its engine still finds it.
class FrameInbox
{
public:
    static constexpr int maxPending = 64;

    /// slot: the receiver's slot that takes the entries, invoked queued.
    FrameInbox(Qarn4FileParser* reader, QObject* receiver, const char* slot);
    ~FrameInbox();
    FrameInbox(const FrameInbox&) = delete;
    FrameInbox& operator=(const FrameInbox&) = delete;

    /// Reader thread: takes ownership of frame (null: the end of the recording).
    void push(NvrGenericFrame* frame);

    /// Main thread: every entry waiting, oldest first, now owned by the caller.
    QList<NvrGenericFrame*> take();
    /// Main thread: frees every entry waiting. Call only while the reader is idle.
    void clear();
    /// Main thread: whether the engine wants the reader running. The reader runs
    /// when it is wanted and not held back by a full inbox.
    void setReadingWanted(bool wanted);
    bool readingWanted() const;
    /// Main thread, after the taken entries have been handled: lets a held reader go.
    void releaseHold();
    /// No receiver any more: later entries are freed on arrival.
    void detach();

private:
    mutable QMutex m_mutex;
    Qarn4FileParser* const m_reader;
    QObject* m_receiver;
    const char* const m_slot;
    QList<NvrGenericFrame*> m_entries;
    bool m_takePending = false;
    bool m_wanted = false;
    bool m_held = false;
};
