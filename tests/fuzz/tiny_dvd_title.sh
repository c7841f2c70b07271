# Sourced by the DVD seed writers: tiny_dvd_title WORK authors a one-second PAL DVD-Video title
# with ffmpeg, spumux and dvdauthor under WORK and prints its title VOB's path. Its first VOBU
# holds a sub-picture packet (a white bar shown for most of the second), so that the readers
# of sub-pictures and their bookkeeping are reached from the seeds.
tiny_dvd_title() {
  local work=$1
  ffmpeg -nostdin -loglevel error -y -f lavfi -i testsrc=duration=1:rate=25 -f lavfi -i sine=duration=1 \
    -target pal-dvd -t 1 "$work/clip.mpg"
  ffmpeg -nostdin -loglevel error -y -f lavfi \
    -i "color=c=black@0.0:s=720x576,format=rgba,drawbox=x=100:y=400:w=200:h=40:color=white:t=fill" \
    -frames:v 1 "$work/bar.png"
  cat >"$work/spu.xml" <<XML
<subpictures><stream><spu start="00:00:00.04" end="00:00:00.90" image="$work/bar.png"/></stream></subpictures>
XML
  spumux -s 0 "$work/spu.xml" <"$work/clip.mpg" >"$work/clip-sub.mpg" 2>"$work/spumux.log"
  VIDEO_FORMAT=PAL dvdauthor -o "$work/dvd" -t "$work/clip-sub.mpg" >"$work/dvdauthor.log" 2>&1
  echo "$work/dvd/VIDEO_TS/VTS_01_1.VOB"
}
