#!/usr/bin/env bash
# Writes seed texts for the option-text fuzz target into the folder $1. The first byte of each
# seed picks the reader (0: expression, 1: encoder option, the second byte which one; 2:
# rate-control override; 3: field path "path=value"); for the others the second byte is free.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%b' "$2" > "$corpus/$1"; }
seed precedence '\x00\x00-2^2+(2+3)*4/7-1;st(0,5);ld(0)*2'
seed suffixes '\x00\x001.5Ki+1KiB+50%+3da+$1F+0x1.8+10k'
seed loops '\x00\x00for(3,for(2,loopvar)+loopvar)+while(lt(ld(1),3),st(1,ld(1)+1))'
seed builtins '\x00\x00fib(10)+ln(8)+logn(2,8)+gauss(1)+squish(0)+mod(-7,3)+round(2.5)+isnan(nan)'
seed errors '\x00\x00max(1)+pi(+()'
seed flags '\x01\x03+qscale-global_header;none'
seed words '\x01\x10max+1 -min default'
seed quoted '\x01\x40"01:00:00:00"'
seed rational '\x01\x30"16/9"'
seed rc_named '\x02\x00start_frame=10 end_frame=20 qscale=2 quality_factor=0,5'
seed rc_positional '\x02\x00(10, 20, 2, 0.5)'
seed field_metadata '\x03\x00streams[0].language=fre'
seed field_codec '\x03\x00streams[1].codec.sample_aspect_ratio=16:11'
seed field_number '\x03\x00streams[0].codec.width=2*3+1'
seed field_filename '\x03\x00filename=movie.mkv'
