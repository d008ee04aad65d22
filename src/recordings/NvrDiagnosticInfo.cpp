#include "NvrDiagnosticInfo.h"

NvrDiagnosticInfo::NvrDiagnosticInfo(QObject* parent)
    : QObject(parent)
{
}

NvrDiagnosticInfo::NvrDiagnosticInfo(const NvrDiagnosticInfo& other)
    : QObject(other.parent())
    , m_firstPTS(other.m_firstPTS)
    , m_lastPTS(other.m_lastPTS)
    , m_frameCount(other.m_frameCount)
    , m_iframeCount(other.m_iframeCount)
    , m_largestFrameDifference(other.m_largestFrameDifference)
    , m_totalFrameDifference(other.m_totalFrameDifference)
{
    for (NvrFileGap* gap : other.m_fileGaps) {
        // A gap parented to the source record belongs to the copy instead; otherwise
        // destroying the source would take the copy's gaps with it.
        QObject* parent = gap->parent() == &other ? this : gap->parent();
        appendFileGap(new NvrFileGap(*gap, parent));
    }
}

NvrDiagnosticInfo::~NvrDiagnosticInfo()
{
    const QList<NvrFileGap*> gaps = m_fileGaps;
    m_fileGaps.clear();
    qDeleteAll(gaps);
}

QQmlListProperty<NvrFileGap> NvrDiagnosticInfo::getFileGaps()
{
    return QQmlListProperty<NvrFileGap>(this, &m_fileGaps, &NvrDiagnosticInfo::gapCount,
                                        &NvrDiagnosticInfo::gapAt);
}

void NvrDiagnosticInfo::appendFileGap(NvrFileGap* gap)
{
    if (!gap || m_fileGaps.contains(gap))
        return;
    m_fileGaps.append(gap);
    // A gap may also have a parent that deletes it first; never keep a dangling entry.
    connect(gap, &QObject::destroyed, this, [this](QObject* gone) {
        for (int i = m_fileGaps.size() - 1; i >= 0; --i) {
            if (static_cast<QObject*>(m_fileGaps.at(i)) == gone)
                m_fileGaps.removeAt(i);
        }
    });
}

int NvrDiagnosticInfo::gapCount(QQmlListProperty<NvrFileGap>* list)
{
    return static_cast<QList<NvrFileGap*>*>(list->data)->size();
}

NvrFileGap* NvrDiagnosticInfo::gapAt(QQmlListProperty<NvrFileGap>* list, int index)
{
    auto* gaps = static_cast<QList<NvrFileGap*>*>(list->data);
    return index >= 0 && index < gaps->size() ? gaps->at(index) : nullptr;
}
