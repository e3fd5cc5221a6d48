#include "platform/plKeys.h"

#include <SDL.h>

namespace Platform {

namespace {

struct Entry {
  SDL_Keycode key;
  int vk;
};

// Keys by keycode. Letters and digits follow the layout, as Windows codes do.
constexpr Entry kByKeycode[] = {
    {SDLK_BACKSPACE, 0x08},   {SDLK_TAB, 0x09},       {SDLK_CLEAR, 0x0C},
    {SDLK_RETURN, 0x0D},      {SDLK_RETURN2, 0x0D},   {SDLK_KP_ENTER, 0x0D},
    {SDLK_PAUSE, 0x13},       {SDLK_CAPSLOCK, 0x14},  {SDLK_ESCAPE, 0x1B},
    {SDLK_SPACE, 0x20},       {SDLK_PAGEUP, 0x21},    {SDLK_PAGEDOWN, 0x22},
    {SDLK_END, 0x23},         {SDLK_HOME, 0x24},      {SDLK_LEFT, 0x25},
    {SDLK_UP, 0x26},          {SDLK_RIGHT, 0x27},     {SDLK_DOWN, 0x28},
    {SDLK_SELECT, 0x29},      {SDLK_EXECUTE, 0x2B},   {SDLK_PRINTSCREEN, 0x2C},
    {SDLK_INSERT, 0x2D},      {SDLK_DELETE, 0x2E},    {SDLK_HELP, 0x2F},
    {SDLK_CANCEL, 0x03},      {SDLK_LGUI, 0x5B},      {SDLK_RGUI, 0x5C},
    {SDLK_APPLICATION, 0x5D}, {SDLK_SLEEP, 0x5F},     {SDLK_KP_MULTIPLY, 0x6A},
    {SDLK_KP_PLUS, 0x6B},     {SDLK_SEPARATOR, 0x6C}, {SDLK_KP_COMMA, 0x6C},
    {SDLK_KP_MINUS, 0x6D},    {SDLK_KP_DIVIDE, 0x6F}, {SDLK_NUMLOCKCLEAR, 0x90},
    {SDLK_SCROLLLOCK, 0x91},  {SDLK_SEMICOLON, 0xBA}, {SDLK_EQUALS, 0xBB},
    {SDLK_PLUS, 0xBB},        {SDLK_COMMA, 0xBC},     {SDLK_MINUS, 0xBD},
    {SDLK_PERIOD, 0xBE},      {SDLK_SLASH, 0xBF},     {SDLK_BACKQUOTE, 0xC0},
    {SDLK_LEFTBRACKET, 0xDB}, {SDLK_BACKSLASH, 0xDC}, {SDLK_RIGHTBRACKET, 0xDD},
    {SDLK_QUOTE, 0xDE},
};

// Keys whose keycode is a character of a layout the table above does not name (an umlaut, a
// dead key): the code of the key at that position on a US keyboard.
struct ScanEntry {
  SDL_Scancode scan;
  int vk;
};
constexpr ScanEntry kByPosition[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA},      {SDL_SCANCODE_EQUALS, 0xBB},
    {SDL_SCANCODE_COMMA, 0xBC},          {SDL_SCANCODE_MINUS, 0xBD},
    {SDL_SCANCODE_PERIOD, 0xBE},         {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},          {SDL_SCANCODE_LEFTBRACKET, 0xDB},
    {SDL_SCANCODE_BACKSLASH, 0xDC},      {SDL_SCANCODE_NONUSHASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD},   {SDL_SCANCODE_APOSTROPHE, 0xDE},
    {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// The numeric pad: the digit code with Num Lock on, the navigation code with it off.
struct PadEntry {
  SDL_Keycode key;
  int digitVk, navVk;
};
constexpr PadEntry kPad[] = {
    {SDLK_KP_0, 0x60, 0x2D}, {SDLK_KP_1, 0x61, 0x23},      {SDLK_KP_2, 0x62, 0x28},
    {SDLK_KP_3, 0x63, 0x22}, {SDLK_KP_4, 0x64, 0x25},      {SDLK_KP_5, 0x65, 0x0C},
    {SDLK_KP_6, 0x66, 0x27}, {SDLK_KP_7, 0x67, 0x24},      {SDLK_KP_8, 0x68, 0x26},
    {SDLK_KP_9, 0x69, 0x21}, {SDLK_KP_PERIOD, 0x6E, 0x2E},
};

// The unshifted character Windows maps a numeric-pad or control key to.
char16_t CharOfVk(int vk) {
  if (vk >= 0x60 && vk <= 0x69) return char16_t('0' + vk - 0x60);
  switch (vk) {
    case 0x08:
      return 8;
    case 0x09:
      return 9;
    case 0x0D:
      return 13;
    case 0x1B:
      return 27;
    case 0x20:
      return ' ';
    case 0x6A:
      return '*';
    case 0x6B:
      return '+';
    case 0x6D:
      return '-';
    case 0x6E:
      return '.';
    case 0x6F:
      return '/';
  }
  return 0;
}

}  // namespace

KeyCode TranslateKey(int sdlKeycode, int sdlScancode, unsigned sdlMod) {
  KeyCode k;
  const SDL_Keycode key = sdlKeycode;
  switch (key) {
    case SDLK_LSHIFT:
      k.vk = 0x10, k.sideVk = 0xA0;
      return k;
    case SDLK_RSHIFT:
      k.vk = 0x10, k.sideVk = 0xA1;
      return k;
    case SDLK_LCTRL:
      k.vk = 0x11, k.sideVk = 0xA2;
      return k;
    case SDLK_RCTRL:
      k.vk = 0x11, k.sideVk = 0xA3;
      return k;
    case SDLK_LALT:
      k.vk = 0x12, k.sideVk = 0xA4;
      return k;
    case SDLK_RALT:
    case SDLK_MODE:
      k.vk = 0x12, k.sideVk = 0xA5;
      return k;
  }
  if (key >= SDLK_a && key <= SDLK_z) {
    k.vk = 'A' + (key - SDLK_a);
    k.ch = char16_t(k.vk);
    return k;
  }
  if (key >= SDLK_0 && key <= SDLK_9) {
    k.vk = key;
    k.ch = char16_t(key);
    return k;
  }
  if (key >= SDLK_F1 && key <= SDLK_F12) {
    k.vk = 0x70 + (key - SDLK_F1);
    return k;
  }
  if (key >= SDLK_F13 && key <= SDLK_F24) {
    k.vk = 0x7C + (key - SDLK_F13);
    return k;
  }
  for (const PadEntry& e : kPad)
    if (e.key == key) {
      k.vk = (sdlMod & KMOD_NUM) ? e.digitVk : e.navVk;
      k.ch = CharOfVk(k.vk);
      return k;
    }
  for (const Entry& e : kByKeycode)
    if (e.key == key) {
      k.vk = e.vk;
      break;
    }
  if (k.vk == 0 && !(key & SDLK_SCANCODE_MASK))
    for (const ScanEntry& e : kByPosition)
      if (e.scan == sdlScancode) {
        k.vk = e.vk;
        break;
      }
  if (k.vk == 0) return k;
  // A printable keycode is the unshifted character of the key on the current layout.
  if (!(key & SDLK_SCANCODE_MASK) && key >= 0x20 && key != SDLK_DELETE && key <= 0xFFFF)
    k.ch = char16_t(key);
  else
    k.ch = CharOfVk(k.vk);
  return k;
}

}  // namespace Platform
