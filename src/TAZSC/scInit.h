// The native registry: script types with their value callbacks, conversions, operator symbols,
// natives, named constants and declared script functions. One global object, filled at start-up.
#pragma once
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "TAZSC/scCmp.h"

namespace TAZSC {

// A module registrar: declares its natives through the Register functions below.
using Registrar = void (*)();

class NativeRegistry {
 public:
  NativeRegistry();
  ~NativeRegistry();

  // Rebuilds everything: built-ins first, then every registrar in array order.
  const char* Init(const Registrar* registrars, u32 count);
  void Shutdown();

  const char* AddNative(NativeHandler handler, const char* prototype, bool listing);
  // The latent form: returns the new entry, or null when the prototype was refused.
  FunctionEntry* AddLatentNative(NativeHandler handler, u16 stateSize, const char* prototype);
  const char* AddNativeTyped(NativeHandler handler, const char* name, u16 ret, u32 count,
                             const u16* types);
  const char* AddNativeTypedLatent(NativeHandler handler, const char* name, u16 ret, u32 count,
                                   const u16* types, u16 stateSize);
  const char* AddNativeAs(NativeHandler handler, const char* name, const char* typeList);
  const char* AddType(const char* name, u32 id, u16 size, NativeHandler slot0, NativeHandler slot1,
                      NativeHandler slot2, NativeHandler slot3, NativeHandler slot4);
  void SetTypeMarshalling(u32 id, ArgPackFn pack, ResultCopyFn copy);
  const char* AddConversion(u32 source, u32 target, NativeHandler handler, u16 cost);
  // closing: the closing text of a bracket pair (kind 4), else null.
  const char* AddOperatorSymbol(const char* text, u8 precedence, u8 kind, u8 assoc,
                                const char* closing = nullptr);
  void SetConstantNatives(NativeHandler intConst, NativeHandler stringConst,
                          NativeHandler boolConst);
  void SetDescriptorNatives(NativeHandler push, NativeHandler pop);
  const char* AddIntConstant(const char* name, s32 value);
  const char* AddStringConstant(const char* name, const char* text);
  const char* DeclareScriptFunction(const char* header, const char* script);
  const char* ParseCStyleScriptDescription(const char* header, const char* script,
                                           FunctionEntry& entry);
  void RecompileScripts(bool reload);
  void LogError(const char* format, ...);
  // Writes "AppData/Functions.txt"; false when the file cannot be written.
  bool DumpFunctions();

  u16 GetNativeCount() const { return m_NativeCount; }
  const NativeHandler* GetNativeTable() const { return m_Natives.data(); }
  Compiler* GetCompiler() { return m_Compiler.get(); }
  const std::vector<std::string>& GetScriptFunctionList() const { return m_ScriptList; }
  s32 FindScriptFunction(const std::string& script) const;

  // Fetches compiled code for a script description; installed by the script cache.
  using CodeLoader = const u8* (*)(const char* script, bool reload);
  void SetCodeLoader(CodeLoader loader) { m_CodeLoader = loader; }
  CodeLoader GetCodeLoader() const { return m_CodeLoader; }

 private:
  const char* AddTyped(NativeHandler handler, const char* name, u16 ret, u32 count,
                       const u16* types, bool latent, u16 stateSize);
  bool TableFull() const { return m_NativeCount >= kNativeSlots; }
  s32 StackEffect(const FunctionEntry& e) const;
  FunctionEntry& Append(FunctionEntry&& entry, NativeHandler handler, bool listing);

  std::unique_ptr<Compiler> m_Compiler;
  std::vector<NativeHandler> m_Natives;
  u16 m_NativeCount = kFirstNative;
  std::vector<std::string> m_ScriptList;
  std::unordered_map<std::string, s32> m_ScriptIndex;
  CodeLoader m_CodeLoader = nullptr;
};

// Inline: the interpreter asks for it on every script call.
inline NativeRegistry& GetNativeRegistry() {
  static NativeRegistry registry;
  return registry;
}

// The built-in types, operators and natives; run by the registry's initialisation.
void RegisterBuiltins(NativeRegistry& registry);

const char* InitScriptSystem(const Registrar* registrars, u32 count);
void ShutdownScriptSystem();
const char* RegisterNative(NativeHandler handler, const char* prototype, bool listing = false);
FunctionEntry* RegisterLatentNative(NativeHandler handler, u16 stateSize, const char* prototype);
const char* RegisterNativeAs(NativeHandler handler, const char* name, const char* typeList);
const char* RegisterNativeN(NativeHandler handler, const char* name, u16 ret, u32 count,
                            const u16* types);
const char* RegisterNative1(NativeHandler handler, const char* name, u16 ret, u16 p1);
const char* RegisterNative2(NativeHandler handler, const char* name, u16 ret, u16 p1, u16 p2);
const char* RegisterType(const char* name, u32 id, u16 size, NativeHandler slot0,
                         NativeHandler slot1, NativeHandler slot2, NativeHandler slot3,
                         NativeHandler slot4);
void SetTypeMarshalling(u32 id, ArgPackFn pack, ResultCopyFn copy);
const char* RegisterConversion(u32 source, u32 target, NativeHandler handler, u16 cost);
const char* RegisterIntConstant(const char* name, s32 value);
const char* RegisterStringConstant(const char* name, const char* text);
u16 GetNativeCount();

}  // namespace TAZSC
