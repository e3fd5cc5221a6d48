// Running a deep recursion on a stack of its own: the calling thread switches to a stack of the
// requested size, runs the function there and switches back, so the function sees the caller's
// thread (its thread-local state, its signal stack) with only the stack changed.
#pragma once
#include <cstddef>
#include <cstdint>

namespace Platform {

// Runs fn(arg) on a new stack of stackBytes and returns once it has finished; false when the
// stack could not be made (fn has not run then). fn must not throw.
bool RunOnNewStack(void (*fn)(void*), void* arg, std::size_t stackBytes);

// The lowest address of the stack the caller runs on: a stack RunOnNewStack switched to, else
// the thread's own (found once per thread); 0 when unknown.
std::uintptr_t StackLow();

// The current frame's position on its stack, which grows toward lower addresses on every
// platform the game runs on.
inline std::uintptr_t StackPosition() {
  return reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
}

}  // namespace Platform
