#!/bin/sh
# Stands in for ffmpeg: logs its arguments, writes its last argument (the output)
# and ends as FAKE_FFMPEG_MODE says.
[ -n "$FAKE_FFMPEG_LOG" ] && echo "$*" >> "$FAKE_FFMPEG_LOG"
out=""
for a in "$@"; do out="$a"; done
if [ $# -eq 2 ]; then
    echo "  Duration: 00:00:03.00, start: 0.000000, bitrate: 1 kb/s" >&2
    echo "  Stream #0:0: Video: h264, yuv420p, 160x120, 10 fps, 10 tbr" >&2
    exit 0
fi
case " $* " in
*" lavfi "*)
    [ "$FAKE_FFMPEG_MODE" = probefail ] && exit 1
    printf sample > "$out"
    exit 0 ;;
esac
case "$FAKE_FFMPEG_MODE" in
exit1) printf partial > "$out"; exit 1 ;;
crash) printf partial > "$out"; kill -SEGV $$ ;;
nooutput) exit 0 ;;
empty) : > "$out"; exit 0 ;;
nothingencoded) printf header > "$out"; echo "Output file is empty, nothing was encoded" >&2; exit 0 ;;
hang) printf partial > "$out"; echo $$ > "$FAKE_FFMPEG_PID"; exec sleep 600 ;;
concatfail)
    case " $* " in *" concat "*) exit 1 ;; esac ;;
esac
echo "frame=1 size=1kB time=00:00:01.00 bitrate=1kbits/s" >&2
printf data > "$out"
exit 0
