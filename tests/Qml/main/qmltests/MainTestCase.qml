import QtQuick 2.15
import QtTest 1.2

// A test case that fails every test during which a Qt warning was raised.
TestCase {
    when: windowShown

    function initTestCase() {
        qtWarnings.install()
        qtWarnings.take()
    }

    function init() {
        qtWarnings.install()
    }

    function cleanup() {
        var warnings = qtWarnings.take()
        if (warnings.length > 0)
            fail("Unexpected Qt warnings:\n" + warnings.join("\n"))
    }

    /// Every item below `item` (depth first) for which `match` holds.
    function findAll(item, match, found) {
        var result = found || []
        if (!item)
            return result
        if (match(item))
            result.push(item)
        var children = item.children || []
        for (var i = 0; i < children.length; ++i)
            findAll(children[i], match, result)
        return result
    }

    function byName(item, name) {
        var found = findAll(item, function(candidate) { return candidate.objectName === name })
        return found.length > 0 ? found[0] : null
    }

    function day(y, m, d) {
        return new Date(y, m - 1, d)
    }
}
