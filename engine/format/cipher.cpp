#include "engine/format/cipher.h"

#include "engine/format/bytes.h"

namespace engine::format {

namespace {

// One encipher pass over 16 data words with 16 key words. `k` and `d` may be
// the same array: each step reads its key word when it starts, so it sees
// what the earlier steps stored (the key derivation relies on this).
void EncipherWords(const std::uint32_t* k_words, std::uint32_t* d) {
  for (int i = 0; i < 16; ++i) {
    std::uint32_t k = k_words[i];
    int j = static_cast<int>(k & 15);
    std::uint32_t a = d[i];
    std::uint32_t b = d[j];
    d[j] = ((b & k) | (a & ~k)) + k;
    d[i] = ((a & k) | (b & ~k)) + k;
  }
}

void DecipherWords(const std::uint32_t* k_words, std::uint32_t* d) {
  for (int i = 15; i >= 0; --i) {
    std::uint32_t k = k_words[i];
    int j = static_cast<int>(k & 15);
    std::uint32_t p = d[i] - k;
    std::uint32_t q = d[j] - k;
    d[i] = (p & k) | (q & ~k);
    d[j] = (q & k) | (p & ~k);
  }
}

void LoadWords(const std::uint8_t* block, std::uint32_t* words) {
  for (int i = 0; i < 16; ++i) words[i] = LoadU32Le(block + 4 * i);
}
void StoreWords(const std::uint32_t* words, std::uint8_t* block) {
  for (int i = 0; i < 16; ++i) StoreU32Le(block + 4 * i, words[i]);
}

}  // namespace

OwnerKey MakeOwnerKey(std::string_view password) {
  // The password is read as a zero-terminated string; past its end the
  // cursor sees the terminator.
  std::size_t length = password.find('\0');
  if (length == std::string_view::npos) length = password.size();
  auto at = [&](std::size_t i) -> std::uint8_t {
    return i < length ? static_cast<std::uint8_t>(password[i]) : 0;
  };
  std::uint8_t bytes[64];
  std::size_t cursor = 0;
  for (unsigned n = 0; n < 64; ++n) {
    if (at(cursor) != 0)
      ++cursor;
    else
      cursor = 0;
    bytes[(17 * n) % 64] = static_cast<std::uint8_t>(at(cursor) + n);
  }
  OwnerKey key;
  LoadWords(bytes, key.data());
  EncipherWords(key.data(), key.data());
  EncipherWords(key.data(), key.data());
  return key;
}

void EncipherBlock(const OwnerKey& key, std::uint8_t block[kCipherBlock]) {
  std::uint32_t d[16];
  LoadWords(block, d);
  EncipherWords(key.data(), d);
  StoreWords(d, block);
}

void DecipherBlock(const OwnerKey& key, std::uint8_t block[kCipherBlock]) {
  std::uint32_t d[16];
  LoadWords(block, d);
  DecipherWords(key.data(), d);
  StoreWords(d, block);
}

InternalCode EncipherBuffer(const OwnerKey& key, std::span<std::uint8_t> buffer) {
  if (buffer.size() % kCipherBlock != 0) return InternalCode::kCipherWriteMisaligned;
  for (std::size_t off = 0; off < buffer.size(); off += kCipherBlock)
    EncipherBlock(key, buffer.data() + off);
  return InternalCode::kOk;
}

InternalCode DecipherBuffer(const OwnerKey& key, std::span<std::uint8_t> buffer) {
  if (buffer.size() % kCipherBlock != 0) return InternalCode::kCipherReadMisaligned;
  for (std::size_t off = 0; off < buffer.size(); off += kCipherBlock)
    DecipherBlock(key, buffer.data() + off);
  return InternalCode::kOk;
}

}  // namespace engine::format
