#include <SDL.h>
#include <gtest/gtest.h>

#include "platform/plKeys.h"

using Platform::TranslateKey;

// Keys the fixed table does not name fall back to their position, so a layout's own letters
// still reach the game with a code; letters and digits follow the layout.
TEST(KeyTranslation, LayoutKeysAndPositions) {
  struct Case {
    int keycode, scancode;
    unsigned mod;
    int vk;
    char16_t ch;
  } cases[] = {
      {0xF6, SDL_SCANCODE_SEMICOLON, 0, 0xBA, 0xF6},     // o-umlaut where ';' sits
      {0xDF, SDL_SCANCODE_MINUS, 0, 0xBD, 0xDF},         // sharp s where '-' sits
      {'<', SDL_SCANCODE_NONUSBACKSLASH, 0, 0xE2, '<'},  // the extra key of ISO keyboards
      {'+', SDL_SCANCODE_RIGHTBRACKET, 0, 0xBB, '+'},    // '+' keeps its own code
      {SDLK_a, SDL_SCANCODE_Q, 0, 'A', 'A'},             // AZERTY: the letter, not the place
      {SDLK_F13, SDL_SCANCODE_F13, 0, 0x7C, 0},
      {SDLK_F24, SDL_SCANCODE_F24, 0, 0x87, 0},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, KMOD_NUM, 0x67, '7'},
      {SDLK_KP_7, SDL_SCANCODE_KP_7, 0, 0x24, 0},            // Num Lock off: Home
      {SDLK_KP_PERIOD, SDL_SCANCODE_KP_PERIOD, 0, 0x2E, 0},  // Num Lock off: Delete
      {SDLK_DELETE, SDL_SCANCODE_DELETE, 0, 0x2E, 0},
      {SDLK_AUDIOPLAY, SDL_SCANCODE_AUDIOPLAY, 0, 0, 0},  // not a key of the game
      {0x1F600, SDL_SCANCODE_UNKNOWN, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Platform::KeyCode k = TranslateKey(c.keycode, c.scancode, c.mod);
    EXPECT_EQ(k.vk, c.vk) << std::hex << c.keycode;
    EXPECT_EQ(int(k.ch), int(c.ch)) << std::hex << c.keycode;
    EXPECT_EQ(k.sideVk, 0);
  }
}
