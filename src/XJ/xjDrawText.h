// Screen text: one block of plain ASCII lines drawn over the frame from a monospaced font
// rasterised once into a texture atlas, with a one-pixel drop shadow.
#pragma once
#include <memory>
#include <string>

#include "XJ/reRenderDevice.h"
#include "platform/plGfx.h"

namespace XJ {

class TextDraw {
 public:
  virtual ~TextDraw() = default;
  virtual void SetText(const std::string& text) = 0;
  virtual void SetPosition(float x, float y) = 0;
  virtual float GetX() const = 0;
  virtual float GetY() const = 0;
  virtual void Draw() = 0;
  virtual int GetFontSize() const = 0;
  virtual const std::string& GetText() const = 0;
  virtual int GetTextWidth() const = 0;
  bool visible = true;
};

class CDrawText : public TextDraw, public DeviceLostRestorer {
 public:
  struct Cell {
    float tu1, tv1, tu2, tv2;
  };

  CDrawText(Platform::Gfx::IDevice* device, int fontSize, bool bold);
  ~CDrawText() override;
  // False when the atlas could not be made (Draw then draws nothing).
  bool IsReady() const { return m_Texture != 0; }

  void SetText(const std::string& text) override { m_Text = text; }
  void SetPosition(float x, float y) override { m_X = x, m_Y = y; }
  float GetX() const override { return m_X; }
  float GetY() const override { return m_Y; }
  void Draw() override;
  int GetFontSize() const override { return m_FontSize; }
  const std::string& GetText() const override { return m_Text; }
  int GetTextWidth() const override;
  int GetTextureSize() const { return m_TexSize; }
  // Draw calls of the last Draw; for tests.
  int GetLastBatches() const { return m_Batches; }
  const Cell& GetCell(char c) const { return m_Cells[c - 32]; }

  void ClearDevResources() override {}
  void OnResetDevice() override {}

 private:
  void DrawString(float x, float y, std::uint32_t argb);

  Platform::Gfx::IDevice* m_Device;
  int m_FontSize;
  int m_TexSize = 0;
  int m_Texture = 0;
  Cell m_Cells[95] = {};
  std::string m_Text;
  float m_X = 5.0f, m_Y = 1.0f;
  int m_Batches = 0;
};

// Null when no font atlas can be made.
std::unique_ptr<CDrawText> CreateDrawText(Platform::Gfx::IDevice* device, int fontSize, bool bold);

}  // namespace XJ
