# Sourced by the DVD seed writers: tiny_dvd_title WORK authors a one-second PAL DVD-Video title
# with ffmpeg and dvdauthor under WORK and prints its title VOB's path.
tiny_dvd_title() {
  local work=$1
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:rate=25 -f lavfi -i sine=duration=1 \
    -target pal-dvd -t 1 "$work/clip.mpg"
  VIDEO_FORMAT=PAL dvdauthor -o "$work/dvd" -t "$work/clip.mpg" >"$work/dvdauthor.log" 2>&1
  echo "$work/dvd/VIDEO_TS/VTS_01_1.VOB"
}
