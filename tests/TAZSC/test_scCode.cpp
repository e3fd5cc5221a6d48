/*
 * Checks the binary form of script blocks and the text listing made from it. CodeBuilder assembles
 * blocks whose header bytes are compared with literal values, while single instructions go through
 * FormatInstruction and whole sequences through ListCode. Both listing functions get an end
 * pointer as well as a start, so truncated input can be tried. The expected bytes are
 * little-endian and written out by hand, so a change to the layout or to the listing's wording
 * fails here.
 */
#include <cstring>

#include "ScriptFixture.h"

using namespace TAZSC;
using namespace TAZSC::Test;

using CodeTest = ScriptFixture;

// A block with no code of its own still holds one byte, the END that Build appends. In its header
// only the marker at offset 0 and the code size at offset 16 are nonzero.
TEST_F(CodeTest, HeaderBytes) {
  CodeBuilder b;
  std::vector<u8> empty = b.Build(Header(0, {}, 0));
  ASSERT_EQ(empty.size(), kCodeHeaderSize + 1);
  u8 expected[kCodeHeaderSize] = {0xFF};
  expected[16] = 1;  // code size: the END appended by Build
  EXPECT_EQ(std::memcmp(empty.data(), expected, kCodeHeaderSize), 0);
  EXPECT_EQ(empty[kCodeHeaderSize], OP_END);

  CodeHeader h =
      Header(kTypeString | kTypeByValue,
             {kTypeInt, u16(kTypePoint | kTypePointer), u16(kTypeBool | kTypeByValue)}, 300);
  h.latent = 1;
  // The same builder is used again, and the code size is still 1: the END from the first Build is
  // not kept.
  std::vector<u8> block = b.Build(h);
  // The frame size is 8 + 4 + 8 + 1 = 21, and 300 is 0x12C, stored as 2C 01. The types follow from
  // offset 22, two bytes each with the low byte first.
  const u8 head[] = {0xFF,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,
                     0,  // marker, debug flag, zero, debug size
                     8 + 4 + 8 + 1,
                     0,
                     0,
                     0,  // return slot and parameters
                     0x2C,
                     0x01,
                     0,
                     0,  // data block 300
                     1,
                     0,
                     0,
                     0,  // code size
                     1,
                     0,
                     0x05,
                     0x02,  // latent, zero, return type
                     0x01,
                     0x00,
                     0x02,
                     0x01,
                     0x03,
                     0x02};
  EXPECT_EQ(std::memcmp(block.data(), head, sizeof head), 0);
  // The parameter count is at 56, past the 32 bytes that start at offset 24 and hold the parameter
  // types.
  EXPECT_EQ(block[56], 3);
  EXPECT_EQ(block[57], 0);
}

// The length is what a caller steps by: the instruction's size in bytes, 0 at END, or -1 when it
// can't be decoded. Opcodes 150 and 155 are 22 and 27 with the top bit set and list the same. Jump
// offsets are signed, but indexes are not, so FF FF lists as 65535.
TEST_F(CodeTest, ListingTexts) {
  struct Case {
    std::vector<u8> bytes;
    int length;
    const char* text;
  } cases[] = {
      {{10, 0x45, 0x01}, 3, "CALL\t\tf:325"},
      {{31, 0x45, 0x01, 5, 0}, 5, "CALL\t\tf:325"},
      {{11, 2, 0, 0xFC, 0xFF, 0xFF, 0xFF}, 7, "DBG_CALL\t\tf:2, st:-4"},
      {{12, 8, 0, 0, 0}, 5, "PUSH_A\t\tst:8"},
      {{13, 0xFF, 0xFF}, 3, "PUSH_E\t\tidx:65535"},
      {{14, 5, 0}, 3, "CONS_V\t\tf:5"},
      {{15, 1, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 7, "CONS_I\t\tf:1, -1"},
      {{16, 1, 0, 0, 0, 0, 0, 0, 0, 0xF8, 0x3F}, 11, "CONS_F\t\tf:1, 1.500000"},
      {{17, 3, 0, 'h', 'i', 0}, 6, "CONS_S\t\tf:3, \"hi\""},
      {{17, 3, 0, 0}, 4, "CONS_S\t\tf:3, \"\""},
      {{18, 6, 0, 4, 0, 0, 0}, 7, "CONS_A\t\tf:6, st:4"},
      {{19, 1, 0, 2, 0}, 5, "CONS_E\t\tf:1, idx:2"},
      {{20, 0xF9, 0xFF, 0xFF, 0xFF}, 5, "JUMP\t\tcodeoff:-7"},
      {{21, 18, 0, 0, 0, 0, 0}, 7, "JFALSE\t\tf:18, codeoff:0"},
      {{22}, 0, "END"},
      {{150}, 0, "END"},
      {{23, 12, 0, 0, 0}, 5, "SRC_LINE\t\t12"},
      {{24, 7, 0, 1}, 4, "CONS_B\t\tf:7, true"},
      {{24, 7, 0, 0}, 4, "CONS_B\t\tf:7, false"},
      {{26, 6, 0}, 3, "DEREF\t\tf:6"},
      {{27}, 1, "NULL_INSTR"},
      {{28}, 1, "ENTERAS"},
      {{29}, 1, "LEAVEAS"},
      {{155}, 1, "NULL_INSTR"},
      {{9}, -1, ""},
      {{25}, -1, ""},
      {{64, 0, 0, 0, 0, 0, 0}, -1, ""},
      {{128}, -1, ""},
      {{160}, -1, ""},
      {{15, 1, 0}, -1, ""},       // cut off
      {{17, 3, 0, 'h'}, -1, ""},  // unterminated string
  };
  for (const Case& c : cases) {
    std::string text;
    int n = FormatInstruction(c.bytes.data(), c.bytes.data() + c.bytes.size(), text);
    EXPECT_EQ(n, c.length) << c.text;
    // A failed decode promises nothing about the text, so only the length is checked.
    if (n >= 0) {
      EXPECT_EQ(text, c.text);
    }
  }
}

// CONS_I takes 7 bytes and CALL takes 3, which puts the lines at offsets 0, 7 and 10. The
// NULL_INSTR after END is not listed.
TEST_F(CodeTest, ListingStopsAfterEndOrAtAnUnknownOpcode) {
  CodeBuilder b;
  b.ConsI(c->m_IntConstNative, 4);
  b.Call(Slot(kTypeInt, kSlotDiscard));
  b.End();
  b.NullInstr();
  std::vector<u8>& code = b.Code();
  std::vector<std::string> lines = ListCode(code.data(), code.data() + code.size(), 100, true);
  ASSERT_EQ(lines.size(), 3u);
  EXPECT_EQ(lines[1], "7: CALL\t\tf:7\t; int.discard");
  EXPECT_EQ(lines[2], "10: END");
  // The limit counts lines, so a limit of 1 gives only the first instruction.
  EXPECT_EQ(ListCode(code.data(), code.data() + code.size(), 1).size(), 1u);
  // 99 is no opcode. The listing ends with a message in its place and never reaches the 22 behind
  // it.
  std::vector<u8> bad = {27, 99, 22};
  lines = ListCode(bad.data(), bad.data() + bad.size(), 10);
  EXPECT_EQ(lines,
            (std::vector<std::string>{"0: NULL_INSTR", "Invalid instruction code found:99."}));
  EXPECT_EQ(GetNativeName(Native("Sleep", {kTypeInt})), "Sleep");
  EXPECT_EQ(GetNativeName(c->m_Types[kTypeBool].conversions[0].native), "bool -> int");
}
