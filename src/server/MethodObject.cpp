/*
 * Guards one call's outcome with its mutex, so each getter returns a consistent copy while another
 * thread completes the call.
 */
#include "MethodObject.h"

#include <QMutexLocker>

MethodObject::MethodObject(int token)
    : m_token(token)
{
}

void MethodObject::reset()
{
    QMutexLocker lock(&m_mutex);
    m_done = false;
    m_result = QVariant();
}

bool MethodObject::isDone() const
{
    QMutexLocker lock(&m_mutex);
    return m_done;
}

QVariant MethodObject::result() const
{
    QMutexLocker lock(&m_mutex);
    return m_result;
}
