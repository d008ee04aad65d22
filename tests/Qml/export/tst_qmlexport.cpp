#include "ExportTestSetup.h"

#include <QtQuickTest>

// The export and route windows' logic tables, the export window over a fake manager
// and the route window over the real route gatherer and a map page that logs its calls.
QUICK_TEST_MAIN_WITH_SETUP(tst_qmlexport, ExportTestSetup)
