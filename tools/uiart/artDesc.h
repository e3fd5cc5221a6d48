// Picture descriptions of the interface art tool: a text of named colours and pictures, each
// picture a block of drawing operations. One statement a line, every line ending with its line
// end; '#' at the start of a line, or after a blank and followed by a blank, starts a comment.
//
//   colour NAME #RRGGBB|COLOUR          a named colour, for every picture after it
//   picture NAME WIDTH HEIGHT           starts a picture (written as NAME.bmp)
//     strip COLUMNS [ROWS]              the operations after it draw into every cell
//     vary NAME V0 V1 ...               a value per column, used as $NAME
//     varyrow NAME V0 V1 ...            a value per row
//     [when col=I,J.. row=I,J..] OP ... the operation only in those columns and rows
//   end
//
// Operations (coordinates relative to the cell, or the picture before "strip"; all clipped):
//   fill C | rect X Y W H C | frame X Y W H C | pixel X Y C | line X0 Y0 X1 Y1 C
//   bevel raised|sunken X Y W H LIGHT DARK [DEPTH]
//   gradient h|v X Y W H FROM TO
//   round X Y W H R C | roundframe X Y W H R C | corners X Y W H R C
//   arrow up|down|left|right X Y W H C | check X Y W H C
//   speckle X Y W H C PERMILLE SEED
//   text X Y C "TEXT" | label X Y W H C "TEXT"   (the built-in 5 by 7 font; label centres it)
// Numbers are sums and differences of integers and $variables; $w and $h are the cell's size,
// $col and $row its place in the strip.
#pragma once
#include <string>
#include <vector>

#include "artDraw.h"

namespace UiArt {

constexpr int kMaxSide = 2048;    // pixels on a side of a picture
constexpr int kMaxCells = 64;     // columns or rows of a strip
constexpr int kMaxNumber = 100000;  // magnitude of any number in a description

struct ArtError {
  int line = 0;  // 1-based; the last line for a fault found at the end of the text
  std::string message;
};

// Draws every picture of the text. False with the first fault in error; pictures are then
// incomplete.
bool ReadArt(const std::string& text, std::vector<Picture>& pictures, ArtError& error);

}  // namespace UiArt
