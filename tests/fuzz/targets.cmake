# Each fuzz target fuzz_<name> (from fuzz_<name>.cpp) and the layer it reads through. The
# fuzzing build links the layer's instrumented copy (fuzz_<layer>), the main build the layer
# itself (pelvor_<layer>) with the replay driver.
set(pelvor_fuzz_targets
  ifo:dvd                 # IFO reader, title-set re-allocator
  vob_packs:dvd           # VOBU stream scan, NAV pack loading
  dvd_source:dvd          # source-DVD model: titles, cells, chapters, IFO backups; title analysis
  vob_mux:dvd             # VOB muxing of arbitrary packets, pull-down rewrite
  dvd_demuxer:dvd         # DVD title demuxer, fixed title set: IFO backups, NAV packs, PES, seeking
  dvd_title_span:dvd      # DVD title demuxer through the encoder: the output no longer than the data
  image:storage           # ISO 9660, Joliet and UDF reading
  cue_sheet:storage       # CUE sheets of BIN/CUE images
  jpeg_metadata:picture   # JPEG segments, XMP, IPTC, ICC, ratings
  jpeg_loader:picture     # JPEG header read, EXIF walk
  font_cache:picture      # the font catalogue's cache file
  subtitle_track:picture  # subtitle codec headers, events, rendering
  monotonizer:media       # timestamp side files
  demux_source:media      # probing, packets, decoding
  avi_demuxer:media       # AVI and OpenDML header, indexes, packets, seeking
  mp4_index:media         # MP4 index check: top boxes, tables, time tables, the mended view
  rm_demuxer:media        # RealMedia headers, index, slices, super-blocks, resynchronisation
  bd_demuxer:media        # Blu-ray title, fixed tree: failing stream files, packets, PES, seeking
  subtitle_stream:media   # bitmap subtitle packets through a stream, scaling, copies
  input_cluster:media     # input files in a cluster: probing, timeline, seeking, decoding
  picture_spacing:media   # video packet times read again, their fastest rate, the rate kept
  stream_copy:media       # conversions that copy: picture roles and times, repeated sound
  filter_config:foundation # filter chain configuration texts
  option_texts:media      # expressions, option setters, rate-control texts, field paths
  spdif_output:media      # AC-3 and DTS frames into S/PDIF bursts
  audio_parsers:media     # MPEG audio, AC-3 and DTS frame parsers, DTS-HD substream headers
  own_decoders:media      # Blu-ray LPCM and raw video decoders: packets and codec parameters
  encoder_profile:media   # custom encoder profile files
  bd_meta:bluray          # disc-library metadata
  bd_index:bluray         # index files
  bd_mobj:bluray          # movie-object files
  bd_clpi:bluray          # clip-information files
  bd_mpls:bluray          # movie playlist files
  menu_template:dvd       # menu template files: preview and full loads, saving
  prototype_names:dvd     # disc-title prototype names through the adapter's questions
  still_picture_loader:media) # PNG, BMP, TIFF, GIF and WebP pictures through FFmpeg
