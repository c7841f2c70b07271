# Sourced by the seed writers whose target reads a first byte of choices.
# choice_byte N prints the byte of value N (0 to 255).
choice_byte() {
  printf "$(printf '\\%03o' "$1")"
}
# behind N FILE SEED writes the seed: the byte N, then FILE.
behind() {
  { choice_byte "$1"; cat "$2"; } >"$3"
}
