// Pages as the file context loads them: the same pages the file holds,
// current after another handle's commit, and refused as damage, not crashed
// on, when the file is cut underneath.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <functional>
#include <utility>
#include <vector>

#include "engine/format/block_map.h"
#include "engine/format/cipher.h"
#include "engine/format/page.h"
#include "engine/read/codes.h"
#include "engine/read/file_context.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;
using format::Bytes;

// Calls f(page number, units) for every page the header places in a block.
void ForEachPage(const format::FileHeader& h, const std::function<void(std::uint32_t, int)>& f) {
  // Block 0 is skipped. In block k every page spans k units, so n advances by k from
  // block_start[k] up to but not including block_end[k]. A block whose start equals its end yields
  // no call.
  for (int k = 1; k < format::kBlockCount; ++k)
    for (std::uint32_t n = h.block_start[k]; n < h.block_end[k]; n += static_cast<std::uint32_t>(k)) f(n, k);
}

// The page as a read of the file gives it, decoded independently.
format::DecodedPage PreadPage(const std::string& path, std::uint32_t n, int units,
                              const std::optional<format::OwnerKey>& key) {
  // The whole file is read afresh for every page, so the expected page reflects the bytes on disk
  // now and shares nothing with the context's cache.
  const Bytes file = ReadFile(path);
  // A page is units * 256 bytes starting at PageOffset(n); a two-unit page, for example, is the
  // 512 bytes from that offset.
  Bytes image(file.begin() + static_cast<std::ptrdiff_t>(format::PageOffset(n)),
              file.begin() + static_cast<std::ptrdiff_t>(format::PageOffset(n)) + units * 256);
  // Deciphering happens in place, before decoding, and only when a key is given.
  if (key) format::DecipherBuffer(*key, std::span<std::uint8_t>(image.data(), image.size()));
  format::DecodedPage page;
  // EXPECT rather than ASSERT because gtest's fatal assertions only work in functions returning
  // void; the page number is streamed into any failure message.
  EXPECT_EQ(format::DecodePage(image, units, n, &page), format::InternalCode::kOk) << n;
  return page;
}

// Every page through the context equals the page as read from the file.
void ExpectPagesAsInTheFile(FileContext& context, const std::string& path,
                            const std::optional<format::OwnerKey>& key) {
  int pages = 0;
  ForEachPage(context.header(), [&](std::uint32_t n, int units) {
    const format::DecodedPage expected = PreadPage(path, n, units, key);
    const CachedPage* page = context.AccessPage(n);
    // A fatal failure here returns from the lambda only, so the walk goes on with the next page
    // and the failed page is not counted.
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->level, expected.level()) << n;
    EXPECT_EQ(page->size_estimate, expected.size_estimate()) << n;
    EXPECT_EQ(page->entries, expected.entries) << n;
    ++pages;
  });
  // Guards against a walk that passes trivially: the fixture must have produced more than ten
  // pages.
  EXPECT_GT(pages, 10) << "the fixture should span many pages";
}

format::BulkOptions SmallPages() {
  format::BulkOptions options;
  // A fill target of 1200 keeps pages small, so that a few hundred records spread over the more
  // than ten pages ExpectPagesAsInTheFile demands.
  options.fill_target = 1200;
  return options;
}

TEST(PageRead, PagesLoadedEqualThePagesInTheFile) {
  struct Case {
    const char* what;
    std::optional<std::string> password;
    bool compress;
  };
  const Case cases[] = {{"plain, run-length compressed", std::nullopt, true},
                        {"plain, uncompressed", std::nullopt, false},
                        {"enciphered", "Secret", true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    format::BulkOptions options = SmallPages();
    options.password = c.password;
    options.compress = c.compress;
    const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 400, options);
    std::optional<format::OwnerKey> key;
    // A key exists only when the case has a password; otherwise it stays empty and PreadPage skips
    // deciphering.
    if (c.password) key = format::MakeOwnerKey(*c.password);
    FileContext context(f.path, ::open(f.path.c_str(), O_RDONLY), false, key, ShareClass::kDenyWrite);
    // The header must validate before the walk, which takes its block bounds from
    // context.header().
    ASSERT_EQ(context.ValidateHeader(), kOk);
    ExpectPagesAsInTheFile(context, f.path, key);
    context.EndOperation();
  }
}

TEST(PageRead, AFileGrownByAnotherHandlesCommitIsReadAfterTheNextValidation) {
  TempDir dir;
  format::BulkOptions small_options = SmallPages(), big_options = SmallPages();
  big_options.change_counter = 2;
  const CustomerFile small = MakeCustomerFile(dir, "small.rvk", 5, small_options);
  const CustomerFile big = MakeCustomerFile(dir, "big.rvk", 600, big_options);
  const Bytes big_image = ReadFile(big.path);
  ASSERT_GT(big_image.size(), ReadFile(small.path).size() + 8192) << "pages must lie past the old end";

  FileContext context(small.path, ::open(small.path.c_str(), O_RDONLY), false, std::nullopt,
                      ShareClass::kFullyShared);
  ASSERT_EQ(context.ValidateHeader(), kOk);
  // Loading the root page now leaves a cached page of the small file, so the later comparison
  // shows the context does not serve stale pages.
  ASSERT_NE(context.AccessPage(context.header().root_page), nullptr);
  context.EndOperation();

  // Another handle commits the bigger state in place (the file grows).
  const int writer = ::open(small.path.c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  // The whole big image is written at offset 0 through a separate descriptor, overwriting the
  // small file and growing it past its old end.
  ASSERT_EQ(::pwrite(writer, big_image.data(), big_image.size(), 0), static_cast<ssize_t>(big_image.size()));
  ::close(writer);

  // Unlike the cut test, the cache is not cleared here: revalidating the header alone must make
  // the context read the grown file.
  ASSERT_EQ(context.ValidateHeader(), kOk);
  EXPECT_EQ(context.header().change_counter, 2u);
  ExpectPagesAsInTheFile(context, small.path, std::nullopt);
  context.EndOperation();
}

TEST(PageRead, AFileCutUnderneathFailsAsDamageWithoutACrashAndReadsAgainWhenWhole) {
  TempDir dir;
  const CustomerFile f = MakeCustomerFile(dir, "c.rvk", 600, SmallPages());
  const Bytes image = ReadFile(f.path);
  FileContext context(f.path, ::open(f.path.c_str(), O_RDWR), true, std::nullopt, ShareClass::kDenyWrite);
  ASSERT_EQ(context.ValidateHeader(), kOk);
  ExpectPagesAsInTheFile(context, f.path, std::nullopt);
  // The header is copied before the cut; the walk below uses these block bounds, which still
  // describe pages the file no longer holds.
  const format::FileHeader header = context.header();

  // Cut by someone outside the locking rules: only the header and one unit stay.
  ASSERT_EQ(::truncate(f.path.c_str(), 512 + 256), 0);
  // The cache is emptied so that each access below goes to the cut file instead of returning pages
  // loaded by the walk above.
  context.cache().Clear();
  int beyond = 0;
  ForEachPage(header, [&](std::uint32_t n, int units) {
    // Pages that still end within the first 768 bytes are skipped; a one-unit page at offset 512,
    // for example, ends exactly at 768 and stays readable.
    if (format::PageOffset(n) + static_cast<std::uint64_t>(units) * 256 <= 512 + 256) return;
    try {
      // A page past the cut must throw CorruptionError with kShortRead; a normal return is
      // recorded as a failure.
      context.AccessPage(n);
      ADD_FAILURE() << "page " << n << " lies past the cut";
    } catch (const format::CorruptionError& e) {
      EXPECT_EQ(e.code(), format::InternalCode::kShortRead) << n;
      ++beyond;
    }
  });
  EXPECT_GT(beyond, 10);
  context.EndOperation();

  // Whole again: the next operation reads it as before.
  WriteFile(f.path, image);
  context.cache().Clear();
  ASSERT_EQ(context.ValidateHeader(), kOk);
  ExpectPagesAsInTheFile(context, f.path, std::nullopt);
  context.EndOperation();
}

}  // namespace
}  // namespace engine::read
