/*
 * Passes frames between two threads under one mutex: push() appends and queues a call of the
 * receiver's slot, take() empties the list. A full list stops the reader; releaseHold() restarts
 * it once there is room and reading is still wanted.
 */
#include "FrameInbox.h"

#include "NvrGenericFrame.h"
#include "Qarn4FileParser.h"

#include <QMetaObject>
#include <QMutexLocker>

FrameInbox::FrameInbox(Qarn4FileParser* reader, QObject* receiver, const char* slot)
    : m_reader(reader)
    , m_receiver(receiver)
    , m_slot(slot)
{
}

FrameInbox::~FrameInbox()
{
    qDeleteAll(m_entries);
}

void FrameInbox::push(NvrGenericFrame* frame)
{
    QMutexLocker lock(&m_mutex);
    if (!m_receiver) {
        delete frame;
        return;
    }
    m_entries.append(frame);
    // One queued call covers all frames that arrive before take() resets the flag, so ten quick
    // pushes post one call.
    if (!m_takePending) {
        m_takePending = true;
        QMetaObject::invokeMethod(m_receiver, m_slot, Qt::QueuedConnection);
    }
    // Stopped under the lock: releaseHold() cannot restart it in between.
    if (m_entries.size() >= maxPending && !m_held) {
        m_held = true;
        m_reader->stopRead();
    }
}

QList<NvrGenericFrame*> FrameInbox::take()
{
    QMutexLocker lock(&m_mutex);
    m_takePending = false;
    QList<NvrGenericFrame*> entries;
    entries.swap(m_entries);
    return entries;
}

void FrameInbox::clear()
{
    // m_takePending is left as it is: a call already queued still arrives, and its take() may
    // return an empty list.
    QMutexLocker lock(&m_mutex);
    qDeleteAll(m_entries);
    m_entries.clear();
}

void FrameInbox::setReadingWanted(bool wanted)
{
    QMutexLocker lock(&m_mutex);
    m_wanted = wanted;
    if (!wanted)
        m_reader->stopRead();
    else if (!m_held)
        m_reader->startRead();
}

bool FrameInbox::readingWanted() const
{
    QMutexLocker lock(&m_mutex);
    return m_wanted;
}

void FrameInbox::releaseHold()
{
    QMutexLocker lock(&m_mutex);
    if (!m_held || m_entries.size() >= maxPending)
        return;
    m_held = false;
    if (m_wanted)
        m_reader->startRead();
}

void FrameInbox::detach()
{
    QMutexLocker lock(&m_mutex);
    m_receiver = nullptr;
    m_wanted = false;
    m_reader->stopRead();
}
