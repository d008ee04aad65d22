/*
 * Points a stream's descriptor at a temporary file and later back at a saved duplicate. The first
 * text() call or the destructor ends the capture, so later output reaches the original target
 * again.
 */
#pragma once

#include <QByteArray>
#include <QTemporaryFile>

#include <cstdio>
#include <unistd.h>

// Captures what is written to the file descriptor of a stdio stream while it lives.
class OutputCapture
{
public:
    explicit OutputCapture(FILE* stream)
        : m_stream(stream)
        , m_fd(fileno(stream))
    {
        // Output buffered before the capture would otherwise be flushed into the file.
        std::fflush(m_stream);
        m_file.open();
        m_saved = dup(m_fd);
        dup2(m_file.handle(), m_fd);
    }
    ~OutputCapture() { restore(); }
    OutputCapture(const OutputCapture&) = delete;
    OutputCapture& operator=(const OutputCapture&) = delete;

    QByteArray text()
    {
        restore();
        m_file.seek(0);
        return m_file.readAll();
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(m_stream);
        dup2(m_saved, m_fd);
        close(m_saved);
        m_saved = -1;
    }

    FILE* m_stream;
    int m_fd;
    int m_saved = -1;
    QTemporaryFile m_file;
};
