#include "engine/format/cipher.h"

#include <gtest/gtest.h>

#include <random>

#include "engine/format/bytes.h"

namespace engine::format {
namespace {

using IC = InternalCode;

TEST(Cipher, HandComputedBlock) {
  // K[0] = 1 (j = 1): D1 = ((0x21 & 1) | (0x10 & ~1)) + 1 = 0x12 and
  // D0 = ((0x10 & 1) | (0x21 & ~1)) + 1 = 0x21. Every later step has k = 0,
  // j = 0, which swaps D[i] with D[0]: D0 and D1 swap, then D0 and D2, then
  // D0 walks through the zero words.
  OwnerKey key{};
  key[0] = 1;
  std::uint8_t block[64] = {};
  StoreU32Le(block, 0x10);
  StoreU32Le(block + 4, 0x21);
  EncipherBlock(key, block);
  EXPECT_EQ(LoadU32Le(block), 0u);
  EXPECT_EQ(LoadU32Le(block + 4), 0x21u);
  EXPECT_EQ(LoadU32Le(block + 8), 0x12u);
  for (int i = 3; i < 16; ++i) EXPECT_EQ(LoadU32Le(block + 4 * i), 0u) << i;
  DecipherBlock(key, block);
  EXPECT_EQ(LoadU32Le(block), 0x10u);
  EXPECT_EQ(LoadU32Le(block + 4), 0x21u);
}

TEST(Cipher, SameStepOnOneWordAddsTheKey) {
  OwnerKey key{};
  key[3] = 0xFFFFFFF3;  // j = 3 = i: D3 = D3 + k, wrapping
  std::uint8_t block[64] = {};
  StoreU32Le(block + 12, 0x20);
  std::uint8_t copy[64];
  std::copy(block, block + 64, copy);
  EncipherBlock(key, block);
  // After step 3, steps 4..15 (k = 0) swap each word with D0 in turn.
  std::uint32_t words[16];
  for (int i = 0; i < 16; ++i) words[i] = LoadU32Le(block + 4 * i);
  EXPECT_EQ(words[3], 0x13u);  // 0x20 + 0xFFFFFFF3 mod 2^32
  DecipherBlock(key, block);
  EXPECT_TRUE(std::equal(block, block + 64, copy));
}

TEST(Cipher, RoundTripsAndBlocksAreIndependent) {
  std::mt19937 rng(3);
  for (const char* password : {"a", "secret", "a much longer owner password than 64 bytes ............!"}) {
    OwnerKey key = MakeOwnerKey(password);
    Bytes data(256);
    for (auto& b : data) b = static_cast<std::uint8_t>(rng());
    std::copy(data.begin(), data.begin() + 64, data.begin() + 128);  // blocks 0 and 2 equal
    Bytes enc = data;
    ASSERT_EQ(EncipherBuffer(key, enc), IC::kOk);
    EXPECT_NE(enc, data);
    EXPECT_TRUE(std::equal(enc.begin(), enc.begin() + 64, enc.begin() + 128));
    ASSERT_EQ(DecipherBuffer(key, enc), IC::kOk);
    EXPECT_EQ(enc, data);
  }
}

TEST(Cipher, OwnerKeyDependsOnThePasswordUpToItsTerminator) {
  EXPECT_EQ(MakeOwnerKey("pass"), MakeOwnerKey(std::string_view("pass\0junk", 9)));
  EXPECT_NE(MakeOwnerKey("pass"), MakeOwnerKey("pasS"));
  EXPECT_NE(MakeOwnerKey("pass"), MakeOwnerKey("passpass"));
}

TEST(Cipher, MisalignedLengths) {
  OwnerKey key = MakeOwnerKey("x");
  Bytes data(100, 7);
  EXPECT_EQ(EncipherBuffer(key, data), IC::kCipherWriteMisaligned);
  EXPECT_EQ(DecipherBuffer(key, data), IC::kCipherReadMisaligned);
  EXPECT_EQ(data, Bytes(100, 7));
}

}  // namespace
}  // namespace engine::format
