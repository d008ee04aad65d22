#pragma once

// The pointer and the keyboard of the X display, driven through the server's test
// extension as a user's mouse and keys would.

#include <QPoint>
#include <QString>

#include <xcb/xcb.h>
#include <xcb/xtest.h>

#include <algorithm>
#include <cstdlib>

class XTestInput
{
public:
    XTestInput() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (!xcb_connection_has_error(m_connection))
            m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
    }
    ~XTestInput() { xcb_disconnect(m_connection); }
    XTestInput(const XTestInput&) = delete;
    XTestInput& operator=(const XTestInput&) = delete;

    bool isOpen() const { return m_root != 0; }

    /// Where a point of the window lies on the screen.
    QPoint toScreen(quint32 window, const QPoint& point)
    {
        xcb_translate_coordinates_reply_t* reply = xcb_translate_coordinates_reply(
            m_connection,
            xcb_translate_coordinates(m_connection, window, m_root, int16_t(point.x()), int16_t(point.y())),
            nullptr);
        if (!reply)
            return QPoint(-1, -1);
        const QPoint screen(reply->dst_x, reply->dst_y);
        std::free(reply);
        return screen;
    }

    /// Moves the pointer there and presses the left button clicks times.
    bool click(const QPoint& screen, int clicks)
    {
        xcb_test_fake_input(m_connection, XCB_MOTION_NOTIFY, 0, XCB_CURRENT_TIME, m_root,
                            int16_t(screen.x()), int16_t(screen.y()), 0);
        for (int i = 0; i < clicks; ++i) {
            xcb_test_fake_input(m_connection, XCB_BUTTON_PRESS, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
            xcb_test_fake_input(m_connection, XCB_BUTTON_RELEASE, 1, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        }
        return sync();
    }

    /// Presses and releases the key of keysym, with Control held when control is set
    /// (and Shift when the keysym lies on the key's shifted level). False when no key
    /// of the keyboard map gives it.
    bool pressKey(quint32 keysym, bool control = false)
    {
        bool shifted = false;
        const xcb_keycode_t key = keycodeOf(keysym, &shifted);
        if (key == 0)
            return false;
        const xcb_keycode_t shift = shifted ? keycodeOf(ShiftKeysym, nullptr) : 0;
        const xcb_keycode_t ctrl = control ? keycodeOf(ControlKeysym, nullptr) : 0;
        if ((shifted && shift == 0) || (control && ctrl == 0))
            return false;
        if (ctrl)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (shift)
            xcb_test_fake_input(m_connection, XCB_KEY_PRESS, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_PRESS, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, key, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (shift)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, shift, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        if (ctrl)
            xcb_test_fake_input(m_connection, XCB_KEY_RELEASE, ctrl, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
        return sync();
    }

    /// Types printable ASCII text key by key (Latin-1 keysyms equal the characters).
    bool type(const QString& text)
    {
        for (const QChar c : text) {
            if (c.unicode() < 0x20 || c.unicode() > 0x7e || !pressKey(c.unicode()))
                return false;
        }
        return true;
    }

private:
    static constexpr quint32 ShiftKeysym = 0xffe1;   // Shift_L
    static constexpr quint32 ControlKeysym = 0xffe3; // Control_L

    /// The key that gives keysym on its plain or shifted level, 0 when none does.
    xcb_keycode_t keycodeOf(quint32 keysym, bool* shifted)
    {
        const xcb_setup_t* setup = xcb_get_setup(m_connection);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        xcb_get_keyboard_mapping_reply_t* reply = xcb_get_keyboard_mapping_reply(
            m_connection, xcb_get_keyboard_mapping(m_connection, setup->min_keycode, uint8_t(count)), nullptr);
        if (!reply)
            return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(reply);
        const int perKey = reply->keysyms_per_keycode;
        xcb_keycode_t found = 0;
        for (int level = 0; level < std::min(perKey, 2) && found == 0; ++level) {
            for (int k = 0; k < count && found == 0; ++k) {
                if (syms[k * perKey + level] == keysym) {
                    found = xcb_keycode_t(setup->min_keycode + k);
                    if (shifted)
                        *shifted = level == 1;
                }
            }
        }
        std::free(reply);
        return found;
    }

    /// A round trip: the server has taken every event once it answers.
    bool sync()
    {
        std::free(xcb_get_input_focus_reply(m_connection, xcb_get_input_focus(m_connection), nullptr));
        return !xcb_connection_has_error(m_connection);
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
};
