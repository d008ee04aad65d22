.pragma library

// Windows made on demand and released once they are closed.
//
// A closed window is only hidden. Qt tears down the native window of a window
// whose close is accepted, and a pointer enter that reaches the window after that
// (Qt emulates one for the window under the pointer whenever a modal window
// hides) makes it the window under the mouse again; deleting a window in that
// state leaves Qt's pointer to it behind, and the next modal window shown
// crashes on it. A hidden window keeps its native window until it is deleted,
// and its deletion clears that pointer.

/// Turns an accepted close of `window` into hiding it. The window's own closing
/// handler runs first and may still refuse the close.
function hideOnClose(window) {
    window.closing.connect(function(close) {
        if (!close.accepted)
            return
        close.accepted = false
        window.visible = false
    })
}

/// Hides `window` on close and destroys it once it has been hidden. `released`,
/// when given, is called with the window as it hides.
function releaseWhenHidden(window, released) {
    hideOnClose(window)
    var done = false
    window.visibleChanged.connect(function() {
        if (window.visible || done)
            return
        done = true
        if (released)
            released(window)
        // Deferred: the window goes once its hiding has ended and control is back
        // in the event loop.
        window.destroy()
    })
}

/// Creates a window of `component` below `parent`, shows it and releases it once
/// it has closed. Returns the window, or null.
function open(component, parent, properties, released) {
    if (component.status !== 1 /* Component.Ready */) {
        console.warn("Cannot open", component.url + ":", component.errorString())
        return null
    }
    var window = component.createObject(parent, properties || {})
    if (!window)
        return null
    releaseWhenHidden(window, released)
    // Through the property, so that a change of the owner window's visibility
    // does not hide (and so release) it.
    window.visible = true
    return window
}
