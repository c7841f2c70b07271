#!/usr/bin/env bash
# Writes seed names for the prototype-name fuzz target into the folder $1: both kinds of
# prototype, plain names, and names cut short or with their markers out of order.
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%s' "$2" > "$corpus/$1"; }
seed bd '[ZEL-BD]:\\/nowhere/BDMV/index.bdmv[ZEL-DisplayName]=Main feature[ZEL-PlaylistIndex]=3'
seed dvd '[ZEL-DVD]:\\/nowhere/VIDEO_TS/VIDEO_TS.IFO[ZEL-DisplayName]=Episode[ZEL-PlaylistIndex]=0'
seed no_display '[ZEL-BD]:\\/nowhere/index.bdmv[ZEL-PlaylistIndex]=1'
seed swapped '[ZEL-DVD]:\\[ZEL-PlaylistIndex]=7[ZEL-DisplayName]=x'
seed huge_index '[ZEL-DVD]:\\/n[ZEL-DisplayName]=x[ZEL-PlaylistIndex]=99999999999'
seed prefix_only '[ZEL-BD]:\\'
seed plain '/nowhere/Film.MKV'
