import QtQuick 2.15
import QtTest 1.2
import "qrc:/Qml/CardPaths.js" as CardPaths

MainTestCase {
    name: "CardPaths"

    function test_canonicalPath_data() {
        return [
            { tag: "plain", path: "/media/card1", canonical: "/media/card1" },
            { tag: "file URL", path: "file:///media/card1/", canonical: "/media/card1" },
            { tag: "doubled separators", path: "/media//card1///clips", canonical: "/media/card1/clips" },
            { tag: "dot segments", path: "/media/./card1/clips/../x.nvr", canonical: "/media/card1/x.nvr" },
            { tag: "never above the root", path: "/../../media", canonical: "/media" },
            { tag: "letter case", path: "/Volumes/CARD", canonical: "/volumes/card" },
            { tag: "drive letter URL", path: "file:///E:/clips", canonical: "e:/clips" },
            { tag: "backslashes", path: "E:\\clips\\a.nvr", canonical: "e:/clips/a.nvr" },
            { tag: "never above a drive", path: "E:/../clips", canonical: "e:/clips" },
            { tag: "root", path: "/", canonical: "/" },
            { tag: "empty", path: "", canonical: "" },
            { tag: "undefined", path: undefined, canonical: "" }
        ]
    }

    function test_canonicalPath(data) {
        compare(CardPaths.canonicalPath(data.path), data.canonical)
    }

    // A folder is matched as a whole name: /media/card10 is not on /media/card1.
    function test_isInsideFolder_data() {
        return [
            { tag: "file on the card", path: "file:///media/card1/2019/a.nvr", folder: "/media/card1", inside: true },
            { tag: "card with separator", path: "/media/card1/a.nvr", folder: "/media/card1/", inside: true },
            { tag: "the card itself", path: "/media/card1", folder: "/media/card1/", inside: true },
            { tag: "other card with longer name", path: "/media/card10/a.nvr", folder: "/media/card1", inside: false },
            { tag: "other card, name as prefix", path: "/media/card1x", folder: "/media/card1", inside: false },
            { tag: "parent folder", path: "/media", folder: "/media/card1", inside: false },
            { tag: "letter case ignored", path: "/Volumes/CARD/a.nvr", folder: "/volumes/card", inside: true },
            { tag: "dot segments resolved", path: "/media/card1/../card10/a.nvr", folder: "/media/card1", inside: false },
            { tag: "drive letter URL", path: "file:///E:/clips/a.nvr", folder: "E:/", inside: true },
            { tag: "other drive", path: "file:///F:/clips/a.nvr", folder: "E:/", inside: false },
            { tag: "escaped play-list URL", path: "file:///media/my%20card/a.nvr", folder: "/media/my card", inside: true },
            { tag: "escaped URL of another card", path: "file:///media/my%20card2/a.nvr", folder: "/media/my card", inside: false },
            { tag: "no drive", path: "/media/card1/a.nvr", folder: "", inside: false },
            { tag: "no path", path: "", folder: "/media/card1", inside: false }
        ]
    }

    function test_isInsideFolder(data) {
        compare(CardPaths.isInsideFolder(data.path, data.folder), data.inside)
    }

    function test_anyInsideFolder() {
        verify(CardPaths.anyInsideFolder(["/home/u/a.nvr", "file:///media/card1/b.nvr"], "/media/card1"))
        verify(!CardPaths.anyInsideFolder(["/media/card10/a.nvr", "/media/card11/b.nvr"], "/media/card1"))
        verify(!CardPaths.anyInsideFolder([], "/media/card1"))
        verify(!CardPaths.anyInsideFolder(undefined, "/media/card1"))
    }
}
