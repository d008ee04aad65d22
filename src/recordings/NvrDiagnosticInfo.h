/*
 * Holds the timing numbers of one channel together with an owned list of gap objects, and offers
 * both to QML. Gaps enter through appendFileGap(), which skips null and duplicate pointers and
 * watches each gap's destruction, so the list holds only live objects. The numbers are plain
 * stored values: nothing here computes or checks them, and their setters emit no signal.
 */
#pragma once

#include "NvrFileGap.h"

#include <QList>
#include <QObject>
#include <QQmlListProperty>

/// Timing statistics of one channel of a recording, for the diagnostics pane.
/// Owns its gaps.
class NvrDiagnosticInfo : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QQmlListProperty<NvrFileGap> fileGaps READ getFileGaps CONSTANT)
    Q_PROPERTY(quint64 firstPTS READ getFirstPTS WRITE setFirstPTS)
    Q_PROPERTY(quint64 lastPTS READ getLastPTS WRITE setLastPTS)
    Q_PROPERTY(qint32 frameCount READ getFrameCount WRITE setFrameCount)
    Q_PROPERTY(qint32 iframeCount READ getIframeCount WRITE setIframeCount)
    Q_PROPERTY(qint32 largestFrameDifference READ getLargestFrameDifference WRITE setLargestFrameDifference)
    Q_PROPERTY(qint32 totalFrameDifference READ getTotalFrameDifference WRITE setTotalFrameDifference)

public:
    explicit NvrDiagnosticInfo(QObject* parent = nullptr);
    /// A copy with other's parent and a copy of each of other's gaps.
    NvrDiagnosticInfo(const NvrDiagnosticInfo& other);
    ~NvrDiagnosticInfo() override;

    // Built from a count and an at function only, so QML can read the gaps but not append or clear
    // them. It points at m_fileGaps itself and is usable only while this object lives.
    QQmlListProperty<NvrFileGap> getFileGaps();
    // Returns a copy of the list, but the gaps it points to still belong to this object.
    QList<NvrFileGap*> fileGapList() const { return m_fileGaps; }
    /// Takes ownership of gap.
    void appendFileGap(NvrFileGap* gap);

    quint64 getFirstPTS() const { return m_firstPTS; }
    quint64 getLastPTS() const { return m_lastPTS; }
    qint32 getFrameCount() const { return m_frameCount; }
    qint32 getIframeCount() const { return m_iframeCount; }
    qint32 getLargestFrameDifference() const { return m_largestFrameDifference; }
    qint32 getTotalFrameDifference() const { return m_totalFrameDifference; }
    void setFirstPTS(quint64 value) { m_firstPTS = value; }
    void setLastPTS(quint64 value) { m_lastPTS = value; }
    void setFrameCount(qint32 value) { m_frameCount = value; }
    void setIframeCount(qint32 value) { m_iframeCount = value; }
    void setLargestFrameDifference(qint32 value) { m_largestFrameDifference = value; }
    void setTotalFrameDifference(qint32 value) { m_totalFrameDifference = value; }

private:
    static int gapCount(QQmlListProperty<NvrFileGap>* list);
    static NvrFileGap* gapAt(QQmlListProperty<NvrFileGap>* list, int index);

    // Emptied before its gaps are deleted in the destructor, so the destroyed handlers find
    // nothing left to remove.
    QList<NvrFileGap*> m_fileGaps;
    quint64 m_firstPTS = 0;
    quint64 m_lastPTS = 0;
    qint32 m_frameCount = 0;
    qint32 m_iframeCount = 0;
    qint32 m_largestFrameDifference = 0;
    qint32 m_totalFrameDifference = 0;
};
