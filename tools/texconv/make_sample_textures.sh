#!/usr/bin/env bash
# Converts the PNG sources into the sample textures under data/ui: texconv is built first.
set -euo pipefail
cd "$(dirname "$0")/../.."
cmake --build "${1:-build/asan}" --target texconv >/dev/null
tool="${1:-build/asan}/tools/texconv/texconv"
src=tools/texconv/sources
out=data/ui/system
mkdir -p "$out"
for c in white red green; do "$tool" "$out/$c.dds" "$src/$c.png"; done
"$tool" "$out/black.dds" "$src/black.png"
"$tool" "$out/error.dds" "$src/error.png"
"$tool" --dxt1 --mips "$out/checker.dds" "$src/checker.png"
"$tool" --mips --cube "$out/specular.cube.dds" "$src"/sky_{px,nx,py,ny,pz,nz}.png
"$tool" data/ui/cursor.tga "$src/cursor.png"
"$tool" data/ui/waitcursor.tga "$src/waitcursor.png"
# The sample meshes' palette beside each mesh, and the error image beside the error model.
for d in data/Data/Entities/buildings/house data/Data/Entities/nature/tree; do
  mkdir -p "$d"
  "$tool" "$d/palette.dds" "$src/palette.png"
done
mkdir -p data/ui/system/errorstaticmesh
"$tool" data/ui/system/errorstaticmesh/error.dds "$src/error.png"
# The terrain's layers and cloud shadow, and the sample sky with its water image.
mkdir -p data/terrain/sky/mountain
for t in grass rock clouds; do "$tool" --mips "data/terrain/$t.dds" "$src/terrain_$t.png"; done
mkdir -p data/roads
for r in dirt dirt_border paved paved_border; do "$tool" --mips "data/roads/$r.dds" "$src/road_$r.png"; done
# The normal-mapped terrain's pictures (terrain.xml's "diffuse" and "bump"): the layer's own
# picture and its normal map.
for t in grass rock; do
  "$tool" --mips "data/terrain/${t}_d.dds" "$src/terrain_$t.png"
  "$tool" --mips "data/terrain/${t}_n.dds" "$src/terrain_${t}_n.png"
done
for r in dirt dirt_border paved paved_border; do
  "$tool" --mips "data/roads/${r}_d.dds" "$src/road_$r.png"
  "$tool" --mips "data/roads/${r}_n.dds" "$src/road_${r}_n.png"
done
for s in left right front back top water; do
  "$tool" "data/terrain/sky/mountain/morning.$s.dds" "$src/sky_morning_$s.png"
done
# The water's bump images: one, and the 64 frames the older card class steps through.
mkdir -p data/textures/water data/Textures/water/ps11waterbump
"$tool" data/textures/water/waterbump.dds "$src/water_bump.png"
for i in $(seq -w 0 63); do
  "$tool" "data/Textures/water/ps11waterbump/frame$i.dds" "$src/water_bump_$i.png"
done
# The particle images of data/Particles.
mkdir -p data/fx/particles
"$tool" --mips data/fx/particles/smoke.dds "$src/particle_smoke.png"
"$tool" --mips data/fx/particles/fire.dds "$src/particle_fire.png"
# The minimap's mark.
"$tool" data/ui/system/minimapbuilding.dds "$src/minimap_building.png"
