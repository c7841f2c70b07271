#!/usr/bin/env bash
# Writes seed bdmt files for the metadata fuzz target into the folder $1. The first byte of
# each seed picks the file name the target loads it under (0: bdmt_eng.xml, 2: bdmt_french).
set -euo pipefail
corpus=$1
mkdir -p "$corpus"
seed() { printf '%b' "$2" > "$corpus/$1"; }
head='<?xml version="1.0" encoding="utf-8"?>\n<disclib xmlns="urn:BDA:bdmv;disclib" xmlns:di="urn:BDA:bdmv;discinfo">\n'
seed full "\x00${head}<di:discinfo><di:title><di:name>Feature</di:name></di:title>\n<di:description><di:thumbnail href=\"thumb_a.jpg\" size=\"416x240\"/>\n<di:thumbnail href=\"sub/thumb_b.jpg\" size=\"640x360\"/></di:description></di:discinfo></disclib>\n"
seed umlaut "\x02${head}<di:discinfo><di:title><di:name>\xc3\x9c""berblick</di:name></di:title></di:discinfo></disclib>\n"
seed unclosed "\x00${head}<di:name>Without end\n"
seed missing "\x01${head}<di:thumbnail href=\"absent.jpg\"/><di:thumbnail href=\"thumb_a.jpg\"/>\n"
seed escapes "\x00<di:thumbnail href=\"../../x.jpg\"/><di:thumbnail href=\"/etc/passwd\"/><di:thumbnail href=\"../outside.jpg\"/>\n"
seed unterminated "\x00<di:thumbnail href=\"thumb_a.jpg\"/><di:thumbnail href=\"thumb_a.jpg"
seed klingon "\x03${head}<di:name>tlhIngan</di:name>\n"
