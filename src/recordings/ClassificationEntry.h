#pragma once

#include <QString>

/// One classification of a server recording.
class ClassificationEntry
{
public:
    int id = 0;
    QString name;
    bool selected = false;
};
