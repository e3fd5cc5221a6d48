/*
 * Collects the draws of one pass and issues them grouped by shader and bound resources. Add copies
 * an op's geometry into a record and files it in its shader's bin, or in a single list for
 * transparent ops. SortBin fills m_Order and DrawBin reads the records through it, so the two must
 * run as a pair on the same bin. The ops themselves are called again while drawing, for their
 * parameters.
 */
#include "XJ/xjRenderQueue.h"

#include <algorithm>
#include <tuple>

#include "XJ/xjBuffers.h"
#include "XJ/xjShader.h"

namespace XJ {

namespace Gfx = Platform::Gfx;

void RenderQueue::Clear() {
  m_Count = 0;
  for (auto& bin : m_Bins) bin.clear();
  m_Transparent.clear();
}

void RenderQueue::Add(IRenderOp* op) {
  Shader* shader = op->GetShader();
  if (!shader) return;
  // The shadow variant stands in for the shader from here on, so its own bin index files the
  // record.
  if (m_ShadowPass) {
    shader = shader->shadowmapShader.Get();
    if (!shader) return;
  }
  if (shader->binIndex < 0) return;
  if (m_Bins.size() <= std::size_t(shader->binIndex)) m_Bins.resize(std::size_t(shader->binIndex) + 1);
  Record r{};
  IndexBuffer* ib = nullptr;
  op->GetGeometry(r.streamCount, r.vertexCount, ib, r.startIndex, r.indexCount);
  r.indexBuffer = ib;
  r.d3dIndexBuffer = ib && ib->d3dBuffer ? ib->d3dBuffer->id : 0;
  // Turns a byte offset into a number of indices at two bytes each: 96 bytes become 48 indices.
  if (ib) r.startIndex += ib->baseOffset / 2;
  for (int s = 0; s < 2; ++s) {
    if (s < r.streamCount) {
      VertexBuffer* vb = nullptr;
      std::uint32_t first = 0;
      op->GetVertexStream(s, vb, first);
      r.vertexBuffer[s] = vb;
      r.d3dVertexBuffer[s] = vb && vb->d3dBuffer ? vb->d3dBuffer->id : 0;
      // A vertex number plus a byte offset, used as a sorting and matching key. Bind takes the
      // offset off again before it scales by the stride.
      r.streamPos[s] = first + (vb ? vb->baseOffset : 0);
    }
  }
  r.declaration = op->GetVertexDeclaration();
  r.op = op;
  r.shader = shader;
  r.depth = op->GetDepth();
  (op->IsTransparent() ? m_Transparent : m_Bins[std::size_t(shader->binIndex)]).push_back(r);
  ++m_Count;
}

void RenderQueue::SortBin(const std::vector<Record>& bin, bool transparent) {
  m_Order.resize(bin.size());
  for (std::uint32_t i = 0; i < bin.size(); ++i) m_Order[i] = i;
  if (transparent) {
    std::sort(m_Order.begin(), m_Order.end(), [&](std::uint32_t a, std::uint32_t b) { return bin[a].depth > bin[b].depth; });
  } else {
    // Puts draws with equal resources side by side, which DrawBin needs because it merges
    // neighbours only. Ties go by depth, smallest first.
    auto key = [](const Record& r) {
      return std::make_tuple(unsigned(r.d3dVertexBuffer[0]), unsigned(r.d3dVertexBuffer[1]), r.streamPos[0],
                             r.streamPos[1], unsigned(r.declaration), unsigned(r.d3dIndexBuffer), r.startIndex,
                             r.indexCount);
    };
    std::sort(m_Order.begin(), m_Order.end(), [&](std::uint32_t a, std::uint32_t b) {
      const auto ka = key(bin[a]), kb = key(bin[b]);
      if (ka != kb) return ka < kb;
      return bin[a].depth < bin[b].depth;
    });
  }
}

void RenderQueue::Bind(const Record& r, Gfx::StreamDraw& d) {
  d.declaration = r.declaration;
  for (int s = 0; s < 2; ++s) {
    d.vertexBuffer[s] = r.d3dVertexBuffer[s];
    d.stride[s] = r.vertexBuffer[s] ? r.vertexBuffer[s]->stride : 0;
    // With base offset 256, first vertex 10 and stride 32, streamPos is 266 and the result is 256
    // + 10 * 32 = 576 bytes.
    d.vertexOffset[s] = r.vertexBuffer[s] ? r.vertexBuffer[s]->baseOffset +
                                                (r.streamPos[s] - r.vertexBuffer[s]->baseOffset) * d.stride[s]
                                          : 0;
  }
  d.indexBuffer = r.d3dIndexBuffer;
}

void RenderQueue::DrawBin(const std::vector<Record>& bin) {
  // Records in sorted order; sorting moved only their indices.
  auto R = [&](std::size_t i) -> const Record& { return bin[m_Order[i]]; };
  Shader* current = nullptr;
  for (std::size_t a = 0; a < bin.size();) {
    const Record& first = R(a);
    if (first.shader != current) {
      if (current) {
        if (current->instanceCount > 1) current->EndPass();
        current->EndShader();
      }
      current = first.shader;
      current->BeginShader();
      current->SetGlobalParams();
      if (current->instanceCount > 1) current->BeginPass(0);
    }
    const unsigned limit = std::min(first.op->GetMaxInstances(), m_Cap);
    Gfx::StreamDraw d;
    if (current->instanceCount <= 1 || limit <= 1) {
      std::size_t end = a;
      while (end < bin.size() && R(end).shader == current) ++end;
      for (int p = 0; p < current->passCount; ++p) {
        current->BeginPass(p);
        for (std::size_t i = a; i < end; ++i) {
          const Record& r = R(i);
          Bind(r, d);
          r.op->SetShaderParams(current);
          // Runs after the op's own parameters so that it can override them, and before
          // CommitChanges so that its values reach this draw.
          if (r.op->instanceCallback) r.op->instanceCallback->SetParams(current);
          current->CommitChanges();
          d.program = current->GetCurrentProgram();
          d.startIndex = r.startIndex;
          d.primCount = r.indexCount / 3;
          d.vertexCount = r.vertexCount;
          if (m_Device) m_Device->DrawStreams(d);
        }
        current->EndPass();
      }
      a = end;
      continue;
    }
    auto compatible = [&](const Record& r) {
      return r.shader == first.shader && r.streamPos[0] == first.streamPos[0] &&
             r.streamPos[1] == first.streamPos[1] && r.d3dVertexBuffer[0] == first.d3dVertexBuffer[0] &&
             r.d3dVertexBuffer[1] == first.d3dVertexBuffer[1] && r.vertexCount == first.vertexCount &&
             r.indexCount == first.indexCount && r.startIndex == first.startIndex &&
             r.d3dIndexBuffer == first.d3dIndexBuffer;
    };
    // The first record is taken without a test, so the outer loop moves on. Ten matching records
    // with a limit of 8 give batches of 8 and 2.
    std::size_t end = a + 1;
    while (end < bin.size() && end - a < limit && compatible(R(end))) ++end;
    const std::uint32_t n = std::uint32_t(end - a);
    m_SavedDraws += n - 1;
    Bind(first, d);
    // Shared values come from the first op alone; then each op in the batch sets its own slot, in
    // drawing order, before the commit.
    first.op->SetInstanceParams(current);
    for (std::size_t i = a; i < end; ++i) R(i).op->SetInstanceSlot(current);
    current->CommitInstances();
    current->CommitChanges();
    d.program = current->GetCurrentProgram();
    d.startIndex = first.startIndex;
    // The batch asks for n copies of the mesh: 36 indices and 24 vertices with n = 3 make 36
    // triangles and 72 vertices. The buffers must therefore hold the mesh repeated at least n
    // times.
    d.primCount = first.indexCount * n / 3;
    d.vertexCount = first.vertexCount * n;
    if (m_Device) m_Device->DrawStreams(d);
    a = end;
  }
  if (current) {
    if (current->instanceCount > 1) current->EndPass();
    current->EndShader();
  }
}

void RenderQueue::RenderOpaque(bool blend) {
  if (m_Count == 0) return;
  for (auto& bin : m_Bins) {
    if (bin.empty()) continue;
    SortBin(bin, false);
    std::uint32_t ref = 0x80808080u;
    if (m_Device) {
      m_Device->SetState(Gfx::ST_ALPHATEST, 1);
      m_Device->SetState(Gfx::ST_ALPHAFUNC, Gfx::CMP_GREATEREQUAL);
      if (blend) {
        m_Device->SetState(Gfx::ST_BLEND, 1);
        // The first record's shader decides for the whole bin. Shaders with fewer than two
        // instances blend by the device's blend factor with an alpha reference of 80, the others
        // by source alpha with 16; without blending it is 128.
        if (bin[0].shader->instanceCount < 2) {
          m_Device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_BLENDFACTOR);
          m_Device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVBLENDFACTOR);
          ref = 0x50505050u;
        } else {
          m_Device->SetState(Gfx::ST_SRCBLEND, Gfx::BL_SRCALPHA);
          m_Device->SetState(Gfx::ST_DSTBLEND, Gfx::BL_INVSRCALPHA);
          ref = 0x10101010u;
        }
      }
      // The device compares with the low byte.
      m_Device->SetState(Gfx::ST_ALPHAREF, ref & 0xFF);
    }
    DrawBin(bin);
  }
  // Left on, these two states would carry over into whatever is drawn next.
  if (m_Device) {
    m_Device->SetState(Gfx::ST_BLEND, 0);
    m_Device->SetState(Gfx::ST_ALPHATEST, 0);
  }
}

void RenderQueue::RenderTransparent() {
  if (m_Transparent.empty()) return;
  // Depth alone orders this list, so neighbours may use different shaders and DrawBin switches
  // between them as it goes. No blend state is set here.
  SortBin(m_Transparent, true);
  DrawBin(m_Transparent);
}

}  // namespace XJ
