#include "SimMessage.h"

SimMessage::SimMessage()
{
    bson_init(&m_body);
}

SimMessage::~SimMessage()
{
    bson_destroy(&m_body);
}

void SimMessage::reset()
{
    bson_reinit(&m_body);
    m_name.clear();
    payload.clear();
}

void SimMessage::setBody(const QString& name, const uint8_t* data, uint32_t length)
{
    bson_destroy(&m_body);
    // bson_copy_to initialises the target in place; a bson_t must never be copied by value.
    bson_t source;
    if (bson_init_static(&source, data, length))
        bson_copy_to(&source, &m_body);
    else
        bson_init(&m_body);
    m_name = name;
}
