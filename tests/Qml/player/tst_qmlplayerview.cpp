#include "PlayerTestSetup.h"

#include <QtQuickTest>

// The player view over the real engine and a writer-made recording, and the real
// map page.
QUICK_TEST_MAIN_WITH_SETUP(tst_qmlplayerview, PlayerTestSetup)
