#include "PlayerTestSetup.h"

#include <QtQuickTest>

// The player view's logic tables, its views over a fake engine, and the map view
// over a page that logs every call.
QUICK_TEST_MAIN_WITH_SETUP(tst_qmlplayer, PlayerTestSetup)
