// xclose TITLE [TIMEOUT_MS]
// Sends WM_DELETE_WINDOW to the top-level window whose title is TITLE, retrying
// until it appears and again until it goes or the time-out passes. Exit code 0
// when the window closed.
#include <xcb/xcb.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

namespace {

// Waits for the server's answer and gives XCB_ATOM_NONE if the request fails. The 0 passed as
// only_if_exists makes the server create a name it does not know yet.
xcb_atom_t internAtom(xcb_connection_t* connection, const char* name)
{
    xcb_intern_atom_reply_t* reply =
        xcb_intern_atom_reply(connection, xcb_intern_atom(connection, 0, uint16_t(std::strlen(name)), name), nullptr);
    if (!reply)
        return XCB_ATOM_NONE;
    const xcb_atom_t atom = reply->atom;
    std::free(reply);
    return atom;
}

// Gives an empty string when the request fails, for instance because the window has just gone, and
// when the property is missing or has another type. The length of 1024 is in 32-bit units, so up
// to 4096 bytes are read.
std::string windowTitle(xcb_connection_t* connection, xcb_window_t window, xcb_atom_t property, xcb_atom_t type)
{
    xcb_get_property_reply_t* reply = xcb_get_property_reply(
        connection, xcb_get_property(connection, 0, window, property, type, 0, 1024), nullptr);
    if (!reply)
        return {};
    // The property value has no terminating zero, so its length must be passed along.
    std::string title(static_cast<const char*>(xcb_get_property_value(reply)),
                      size_t(xcb_get_property_value_length(reply)));
    std::free(reply);
    return title;
}

// Looks at the direct children of root only, not at windows nested deeper, and returns the first
// whose title is exactly equal.
xcb_window_t findWindow(xcb_connection_t* connection, xcb_window_t root, const std::string& title)
{
    const xcb_atom_t netWmName = internAtom(connection, "_NET_WM_NAME");
    const xcb_atom_t utf8 = internAtom(connection, "UTF8_STRING");
    xcb_query_tree_reply_t* tree = xcb_query_tree_reply(connection, xcb_query_tree(connection, root), nullptr);
    if (!tree)
        return XCB_WINDOW_NONE;
    xcb_window_t found = XCB_WINDOW_NONE;
    const xcb_window_t* children = xcb_query_tree_children(tree);
    for (int i = 0; i < xcb_query_tree_children_length(tree) && found == XCB_WINDOW_NONE; ++i) {
        // The UTF-8 title is tried first, then the older WM_NAME for programs that set only that.
        if (windowTitle(connection, children[i], netWmName, utf8) == title
            || windowTitle(connection, children[i], XCB_ATOM_WM_NAME, XCB_ATOM_STRING) == title)
            found = children[i];
    }
    std::free(tree);
    return found;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: xclose TITLE [TIMEOUT_MS]\n");
        return 2;
    }
    const std::string title = argv[1];
    // Text that is not a number becomes 0; the window is then still searched for once and, if
    // found, asked to close.
    const int timeoutMs = argc > 2 ? std::atoi(argv[2]) : 5000;

    xcb_connection_t* connection = xcb_connect(nullptr, nullptr);
    // xcb_connect returns a connection object even when it fails, so the error has to be asked
    // for.
    if (xcb_connection_has_error(connection)) {
        std::fprintf(stderr, "xclose: cannot open the display\n");
        return 2;
    }
    xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(connection)).data->root;

    // One deadline covers both the search and the closing: if the window appears after 3000 of
    // 5000 ms, about 2000 ms remain. The steady clock ignores changes of the system time.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    xcb_window_t window = XCB_WINDOW_NONE;
    while ((window = findWindow(connection, root, title)) == XCB_WINDOW_NONE) {
        if (std::chrono::steady_clock::now() > deadline) {
            std::fprintf(stderr, "xclose: no window titled \"%s\"\n", title.c_str());
            xcb_disconnect(connection);
            return 1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }

    // Sent again until the window goes: a window that is still starting up may not
    // handle the first request.
    do {
        xcb_client_message_event_t event;
        // Zeroed so that the data words not set below are sent as 0.
        std::memset(&event, 0, sizeof event);
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = internAtom(connection, "WM_PROTOCOLS");
        event.data.data32[0] = internAtom(connection, "WM_DELETE_WINDOW");
        event.data.data32[1] = XCB_CURRENT_TIME;
        // With an empty event mask the X server delivers the event to the client that created the
        // window.
        xcb_send_event(connection, 0, window, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&event));
        xcb_flush(connection);
        // Gives the window about two seconds, 20 checks 100 ms apart, before asking again. The
        // deadline is looked at only between rounds, so a run may exceed it by about that much.
        for (int i = 0; i < 20 && findWindow(connection, root, title) == window; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
    } while (findWindow(connection, root, title) == window && std::chrono::steady_clock::now() < deadline);
    // Compares window ids, so another window with the same title does not count as the old one
    // still being open.
    const bool closed = findWindow(connection, root, title) != window;
    xcb_disconnect(connection);
    if (!closed)
        std::fprintf(stderr, "xclose: the window did not close\n");
    return closed ? 0 : 1;
}
