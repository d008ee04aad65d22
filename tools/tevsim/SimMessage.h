#pragma once

#include <QByteArray>
#include <QString>

#include <bson/bson.h>

/// One received message: the name of the envelope's member, its body and the payload.
class SimMessage
{
public:
    SimMessage();
    ~SimMessage();
    SimMessage(const SimMessage&) = delete;
    SimMessage& operator=(const SimMessage&) = delete;

    void reset();
    /// Copies the body out of a validated envelope.
    void setBody(const QString& name, const uint8_t* data, uint32_t length);

    QString name() const { return m_name; }
    const bson_t* body() const { return &m_body; }
    QByteArray payload;

private:
    QString m_name;
    bson_t m_body;
};
