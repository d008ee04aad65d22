.pragma library
.import "FileListLogic.js" as FileListLogic

// Whether files lie on a card that is about to be formatted. Paths and file URLs
// are brought to one canonical form first, so that "file://" prefixes, "." and
// ".." segments, doubled or trailing separators and letter case do not matter, and
// a folder is matched as a whole name: /media/card10 is not on /media/card1.

function canonicalPath(path) {
    var text = FileListLogic.localPath(path).replace(/\\/g, "/").toLowerCase()
    text = text.replace(/^\/([a-z]:)/, "$1")
    if (text.length === 0)
        return ""
    var absolute = text.charAt(0) === "/"
    var parts = []
    var segments = text.split("/")
    for (var i = 0; i < segments.length; ++i) {
        var segment = segments[i]
        if (segment === "" || segment === ".")
            continue
        if (segment === "..") {
            // Never above a drive letter or the root.
            if (parts.length > 0 && !/^[a-z]:$/.test(parts[parts.length - 1]))
                parts.pop()
            continue
        }
        parts.push(segment)
    }
    var joined = parts.join("/")
    return absolute ? "/" + joined : joined
}

/// True when `path` is `folder` itself or lies anywhere below it.
function isInsideFolder(path, folder) {
    var base = canonicalPath(folder)
    var candidate = canonicalPath(path)
    if (base.length === 0 || candidate.length === 0)
        return false
    if (candidate === base)
        return true
    var prefix = base.charAt(base.length - 1) === "/" ? base : base + "/"
    return candidate.indexOf(prefix) === 0
}

function anyInsideFolder(paths, folder) {
    if (!paths)
        return false
    for (var i = 0; i < paths.length; ++i) {
        if (isInsideFolder(paths[i], folder))
            return true
    }
    return false
}
