/*
 * Converts between libvlc overlay position numbers and their names by searching one table in both
 * directions.
 */
#include "QmlMediaPosition.h"

namespace {

struct PositionName
{
    int id;
    const char* name;
};

// Numbers add up from left 1, right 2, top 4 and bottom 8: 9 is 8 + 1, "bottom-left". Left plus
// right, 3, has no row.
constexpr PositionName positionNames[] = {
    {0, "center"},
    {1, "left"},
    {2, "right"},
    {4, "top"},
    {5, "top-left"},
    {6, "top-right"},
    {8, "bottom"},
    {9, "bottom-left"},
    {10, "bottom-right"},
};

} // namespace

QString QmlGetPositionById(int id)
{
    for (const PositionName& p : positionNames) {
        if (p.id == id)
            return QString::fromLatin1(p.name);
    }
    return QString();
}

int QmlGetIdByPosition(const QString& position)
{
    for (const PositionName& p : positionNames) {
        if (position == QLatin1String(p.name))
            return p.id;
    }
    return -1;
}
