// The whole-file cipher of tables with an owner password: every 64-byte
// block of the file (header, pages, journal images) is enciphered on its own
// with the same 16-word OwnerKey. Words are little-endian u32; all
// arithmetic wraps modulo 2^32.
#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <string_view>

#include "engine/format/codes.h"

namespace engine::format {

inline constexpr std::size_t kCipherBlock = 64;

using OwnerKey = std::array<std::uint32_t, 16>;

// The key from a password (its bytes up to the first NUL; expected non-empty).
OwnerKey MakeOwnerKey(std::string_view password);

void EncipherBlock(const OwnerKey& key, std::uint8_t block[kCipherBlock]);
void DecipherBlock(const OwnerKey& key, std::uint8_t block[kCipherBlock]);

// Whole buffers (offset and length must be multiples of 64, which the caller
// guarantees for the offset): kCipherWriteMisaligned / kCipherReadMisaligned
// when the length is not a multiple of 64; the buffer is then left unchanged.
InternalCode EncipherBuffer(const OwnerKey& key, std::span<std::uint8_t> buffer);
InternalCode DecipherBuffer(const OwnerKey& key, std::span<std::uint8_t> buffer);

}  // namespace engine::format
