#!/usr/bin/env bash
# Regenerates the whole-window snapshots in this folder, one per factory preset and theme (run
# from the repository root after building kelvane-snapshot). Each loads the preset, plays two
# seconds of the test signal, then ticks the window with the signal still running until meters
# and scopes have settled.
#   docs/editor/presets/make.sh              every preset in every theme
#   docs/editor/presets/make.sh rgb vintage  every preset in the themes named
set -euo pipefail
snap=build/tools/kelvane-snapshot
out=docs/editor/presets
names=(rgb neon mono vintage)
wanted=("$@")
[ ${#wanted[@]} -eq 0 ] && wanted=("${names[@]}")
presets=("Init" "Bus Glue" "Drum Punch" "Vocal Air" "Tight Low End" "Space Bus" "Plate Vocal" "Multi Crush"
         "Tape Bus" "Vocal Chain" "Sweep")
for t in 0 1 2 3; do
    n=${names[$t]}
    [[ " ${wanted[*]} " == *" $n "* ]] || continue
    for p in "${presets[@]}"; do
        slug=$(echo "$p" | tr 'A-Z ' 'a-z-')
        KV_ADVANCED= $snap --component Editor --theme $t --preset "$p" --seconds 2 "$out/$slug-$n.png"
    done
done
