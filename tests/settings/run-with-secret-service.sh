#!/bin/sh
# Runs a test program in a D-Bus session of its own with a Secret Service
# (gnome-keyring) that this script starts and unlocks, so that the test never
# reaches the user's keyring. The program learns the outcome from
# QUELLAR_SECRET_SERVICE: "ready", or "unavailable: <reason>".
#
# usage: run-with-secret-service.sh <test program> [arguments...]

if [ $# -lt 1 ]; then
    echo "usage: $0 <test program> [arguments...]" >&2
    exit 2
fi

if ! command -v dbus-run-session >/dev/null 2>&1; then
    QUELLAR_SECRET_SERVICE="unavailable: dbus-run-session is not installed (package dbus)"
    export QUELLAR_SECRET_SERVICE
    exec "$@"
fi

# The keyring's control socket goes into the runtime folder; a short private
# one keeps the socket path within the length a socket address allows.
runtime_dir=$(mktemp -d "${TMPDIR:-/tmp}/quellar-keyring.XXXXXX") || exit 1
XDG_RUNTIME_DIR=$runtime_dir
export XDG_RUNTIME_DIR

dbus-run-session -- sh -c '
    if ! command -v gnome-keyring-daemon >/dev/null 2>&1; then
        QUELLAR_SECRET_SERVICE="unavailable: gnome-keyring-daemon is not installed (package gnome-keyring)"
    elif ! printf "%s" "quellar-test-keyring" \
            | gnome-keyring-daemon --unlock --components=secrets >/dev/null; then
        QUELLAR_SECRET_SERVICE="unavailable: gnome-keyring-daemon could not be started"
    elif ! command -v gdbus >/dev/null 2>&1; then
        QUELLAR_SECRET_SERVICE="unavailable: gdbus is not installed (package libglib2.0-bin)"
    # The daemon takes its bus name only after the starting command has returned.
    elif ! gdbus wait --session --timeout 30 org.freedesktop.secrets; then
        QUELLAR_SECRET_SERVICE="unavailable: gnome-keyring-daemon did not register the Secret Service"
    else
        QUELLAR_SECRET_SERVICE=ready
    fi
    export QUELLAR_SECRET_SERVICE
    exec "$@"
' run-with-secret-service "$@"
status=$?
rm -rf "$runtime_dir"
exit $status
