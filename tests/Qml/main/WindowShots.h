#pragma once

// What the end-to-end tests read from screenshots of the real program and how they
// find its window on the X display.

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QProcess>
#include <QRect>
#include <QString>

#include <xcb/xcb.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace WindowShots {

struct Sample {
    double r = 0, g = 0, b = 0;
    bool isGray() const { return std::max({r, g, b}) - std::min({r, g, b}) < 12; }
    double level() const { return (r + g + b) / 3; }
};

inline Sample sampleAt(const QImage& image, const QPoint& centre)
{
    Sample s;
    int count = 0;
    for (int y = centre.y() - 4; y <= centre.y() + 4; ++y) {
        for (int x = centre.x() - 4; x <= centre.x() + 4; ++x) {
            const QRgb p = image.pixel(x, y);
            s.r += qRed(p);
            s.g += qGreen(p);
            s.b += qBlue(p);
            ++count;
        }
    }
    s.r /= count;
    s.g /= count;
    s.b /= count;
    return s;
}

inline QList<QPoint> quadrantCentres(const QRect& video)
{
    const int x1 = video.left() + video.width() / 4;
    const int x2 = video.left() + 3 * video.width() / 4;
    const int y1 = video.top() + video.height() / 4;
    const int y2 = video.top() + 3 * video.height() / 4;
    return {{x1, y1}, {x2, y1}, {x1, y2}, {x2, y2}};
}

inline xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

inline QByteArray windowName(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    if (!reply)
        return QByteArray();
    const QByteArray name(static_cast<const char*>(xcb_get_property_value(reply)),
                          xcb_get_property_value_length(reply));
    std::free(reply);
    return name;
}

inline bool isViewable(xcb_connection_t* connection, xcb_window_t window)
{
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    if (!reply)
        return false;
    const bool viewable = reply->map_state == XCB_MAP_STATE_VIEWABLE;
    std::free(reply);
    return viewable;
}

/// The top-level window with that title, 0 when there is none; with shownOnly (the
/// default), only a window on the screen counts (a closed dialog may keep its hidden
/// window, and the program keeps a hidden one of its own title). Screenshots name the
/// window by its id: ImageMagick waits for a click when a name matches no window.
inline quint32 findWindow(const QString& title, bool shownOnly = true)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return 0;
    }
    const QByteArray wanted = title.toUtf8();
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    const xcb_atom_t netWmName = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    quint32 found = 0;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree) && found == 0; ++i) {
            if ((windowName(connection, children[i], netWmName, utf8) == wanted
                 || windowName(connection, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == wanted)
                && (!shownOnly || isViewable(connection, children[i])))
                found = children[i];
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return found;
}

/// The top-level windows on show (mapped), in stacking order from the bottom.
inline QList<quint32> shownWindows()
{
    QList<quint32> shown;
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return shown;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (tree) {
        const xcb_window_t* children = xcb_query_tree_children(tree);
        for (int i = 0; i < xcb_query_tree_children_length(tree); ++i) {
            xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
                connection, xcb_get_window_attributes(connection, children[i]), nullptr);
            if (attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE && !attributes->override_redirect)
                shown.append(children[i]);
            std::free(attributes);
        }
        std::free(tree);
    }
    xcb_disconnect(connection);
    return shown;
}

/// Asks the window to close as a window manager's close button would
/// (WM_DELETE_WINDOW). False when the display cannot be reached.
inline bool requestClose(quint32 window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_client_message_event_t event;
    std::memset(&event, 0, sizeof event);
    event.response_type = XCB_CLIENT_MESSAGE;
    event.format = 32;
    event.window = window;
    event.type = internAtom(connection, "WM_PROTOCOLS");
    event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
    event.data.data32[1] = XCB_CURRENT_TIME;
    xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
    std::free(xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    const bool sent = !xcb_connection_has_error(connection);
    xcb_disconnect(connection);
    return sent;
}

/// Whether the window still exists on the display, shown or not.
inline bool windowExists(quint32 window)
{
    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(connection)) {
        xcb_disconnect(connection);
        return false;
    }
    xcb_get_window_attributes_reply_t* reply =
        xcb_get_window_attributes_reply(connection, xcb_get_window_attributes(connection, window), nullptr);
    const bool exists = reply != nullptr;
    std::free(reply);
    xcb_disconnect(connection);
    return exists;
}

/// Waits up to limitMs for process to end; one that does not is killed and reaped, so
/// that no process is left running behind its QProcess.
inline bool finish(QProcess& process, int limitMs)
{
    if (process.waitForFinished(limitMs))
        return true;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(-1);
    }
    return false;
}

} // namespace WindowShots
