#pragma once

#include <QString>
#include <QStringList>

#include <memory>

/// The system's disk utility and the card repair tool, as the repair drives them.
class DiskUtility
{
public:
    struct ToolOutput
    {
        QString standardOutput;
        QString standardError;
    };

    virtual ~DiskUtility() = default;

    /// False where the system has no such utility; the repair then finds nothing.
    virtual bool isAvailable() const = 0;
    /// Runs the utility with those arguments, waits up to 30 s and gives its standard
    /// output as far as it got.
    virtual QString run(const QStringList& arguments) = 0;
    /// Runs the repair tool with administrator rights on the device ("/dev/disk4"),
    /// waiting up to 30 s.
    virtual ToolOutput runRepairTool(const QString& device) = 0;
    /// Whether a failed repair run is tried again (up to three runs).
    virtual bool retriesRepair() const = 0;
    /// A modal warning; width 0 leaves the box its natural width.
    virtual void warn(const QString& text, int width) = 0;

    /// The layer of this system; on Linux one without a utility.
    static std::unique_ptr<DiskUtility> createForSystem();
};
