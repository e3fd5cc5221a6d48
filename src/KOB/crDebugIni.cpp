// Configures the log from an INI document.
#include "KOB/crDebug.h"
#include "KOB/crIni.h"

namespace KOB::Debug {

namespace {

class IniConfig : public IConfig {
 public:
  explicit IniConfig(IIni& ini) : m_Ini(ini) {}
  bool GetText(const char* section, const char* key, std::string& out) override {
    // Testing for the key first leaves out untouched when it is missing, so a value the caller put
    // there beforehand survives.
    if (!m_Ini.HasKey(section, key)) return false;
    out = m_Ini.GetString(section, key);
    return true;
  }
  bool GetInt(const char* section, const char* key, s32& out) override {
    if (!m_Ini.HasKey(section, key)) return false;
    out = m_Ini.GetInt(section, key);
    return true;
  }
  void GetKeys(const char* section, std::vector<std::string>& out) override {
    out.clear();
    RCPtr<IIni::IEnum> keys;
    m_Ini.CreateKeyEnum(keys, section);
    // A null enumerator after the call means nothing to list; out was already cleared, so names
    // from an earlier call cannot leak through.
    if (!keys) return;
    while (keys->Next()) out.emplace_back(keys->GetName());
  }

 private:
  IIni& m_Ini;
};

}  // namespace

// Null leaves the log's configuration as it is. The adapter borrows the document only for this
// call, while the ini parameter keeps its reference.
void Configure(RCPtr<IIni> ini) {
  if (!ini) return;
  IniConfig config(*ini);
  Configure(config);
}

}  // namespace KOB::Debug
