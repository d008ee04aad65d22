#include "DiskUtility.h"

namespace {

/// Linux has no disk utility of this kind, and its cards need no such repair; the
/// format window does not show the repair there.
class NoDiskUtility : public DiskUtility
{
public:
    bool isAvailable() const override { return false; }
    QString run(const QStringList&) override { return QString(); }
    ToolOutput runRepairTool(const QString&) override { return ToolOutput(); }
    bool retriesRepair() const override { return false; }
    void warn(const QString&, int) override {}
};

} // namespace

std::unique_ptr<DiskUtility> DiskUtility::createForSystem()
{
    return std::make_unique<NoDiskUtility>();
}
