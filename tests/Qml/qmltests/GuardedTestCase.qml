import QtQuick 2.15
import QtTest 1.2

// A test case that fails every test during which a Qt warning was raised.
// Tests set up in prepare() and tidy up in tidy().
TestCase {
    when: windowShown

    function prepare() {}
    function tidy() {}

    function initTestCase() {
        qtWarnings.install()
        qtWarnings.take()
    }

    function init() {
        qtWarnings.install()
        prepare()
    }

    function cleanup() {
        tidy()
        var warnings = qtWarnings.take()
        if (warnings.length > 0)
            fail("Unexpected Qt warnings:\n" + warnings.join("\n"))
    }

    /// The first item below `item` (depth first) for which `match` holds.
    function findItem(item, match) {
        if (!item)
            return null
        if (match(item))
            return item
        var children = item.children || []
        for (var i = 0; i < children.length; ++i) {
            var found = findItem(children[i], match)
            if (found)
                return found
        }
        return null
    }

    function findAllItems(item, match, found) {
        var result = found || []
        if (!item)
            return result
        if (match(item))
            result.push(item)
        var children = item.children || []
        for (var i = 0; i < children.length; ++i)
            findAllItems(children[i], match, result)
        return result
    }

    function byName(item, name) {
        return findItem(item, function(candidate) { return candidate.objectName === name })
    }
}
