// Shared part of the interface's file fuzz targets: a file stream over a copy of the input.
#pragma once
#include <cstddef>
#include <cstdint>

#include "DOKA/uiFileStream.h"
#include "KOB/blkMemBlock.h"

inline DOKA::CFileStream FuzzStream(const std::uint8_t* data, std::size_t size) {
  KOB::RCPtr<KOB::IBlock> block = KOB::CreateMemBlock(4096);
  block->SetSize(KOB::u32(size));
  if (size) block->Write(0, data, KOB::u32(size));
  return DOKA::CFileStream(block.Get());
}
