#!/usr/bin/env bash
# Regenerates the panel snapshots in this folder (run from the repository root after a build).
set -euo pipefail
snap=build/tools/kelvane-snapshot
out=docs/editor/panels
themes=(rgb neon mono vintage)
for t in 0 1 2 3; do
    n=${themes[$t]}
    for m in 0 1 2 3; do
        mode=$(echo drum glue vocal multi | cut -d' ' -f$((m+1)))
        KV_ADVANCED= $snap --component Dynamics --theme $t --seconds 2 \
            --params "dyn.mode=$m;dyn.threshold=-24;dyn.depth=0.8;dyn.autoRelease=0" "$out/dynamics-$mode-$n.png"
    done
    $snap --component Dynamics --theme $t --seconds 2 \
        --params "dyn.mode=1;dyn.threshold=-24;dyn.stage=1;dyn.stageInput=9" "$out/dynamics-glue-clip-$n.png"
    $snap --component Delay --theme $t --seconds 2 --params "dly.sync=0;dly.mix=0.3" "$out/delay-free-$n.png"
    $snap --component Delay --theme $t --seconds 2 --params "dly.sync=1;dly.mix=0.3" "$out/delay-sync-$n.png"
    for r in 0 1 2; do
        type=$(echo plate room hall | cut -d' ' -f$((r+1)))
        KV_ADVANCED= $snap --component Reverb --theme $t --seconds 2 \
            --params "rev.type=$r;rev.mix=0.3;rev.preDelay=40" "$out/reverb-$type-$n.png"
    done
    KV_ADVANCED=1 $snap --component Reverb --theme $t --seconds 2 --params "rev.type=2;rev.pdSync=1" \
        "$out/reverb-advanced-$n.png"
done
