#include "TAZ/geObject.h"

namespace TAZ {

GameObject::GameObject() : m_Scriptable(CScriptable::Create(this)) {}

GameObject::~GameObject() { delete m_Scriptable; }

}  // namespace TAZ
