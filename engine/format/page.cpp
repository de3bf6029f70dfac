/*
 * Converts between page images and their entries. An image is a 13-byte header, then for a
 * non-leaf page a 4-byte child number per entry, then an entry area that may be stored run-length
 * compressed. In the area each entry is a flag byte, optional 16-bit lengths, and the bytes it
 * does not share with the previous entry. DecodePageBlock checks the header, expands the area,
 * decodes the entries into one contiguous buffer and attaches the children. EncodePage builds the
 * reverse image with home offset 0; SetPageHome and SetPageChild patch an encoded image.
 */
#include "engine/format/page.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "engine/format/block_map.h"
#include "engine/format/run_length.h"

namespace engine::format {

PageHeaderFields ReadPageHeader(const std::uint8_t* p) {
  PageHeaderFields h;
  h.home_offset = LoadU32Le(p);
  h.stored_size = LoadU16Le(p + 4);
  h.expanded_size = LoadU16Le(p + 6);
  h.size_estimate = LoadU16Le(p + 8);
  h.entry_count = LoadU16Le(p + 10);
  h.level = p[12];
  return h;
}

Entry DecodedBlock::MakeEntry(std::size_t i) const {
  ByteView b = bytes(i);
  return Entry(EntryBytes(b), slots[i].key_length, slots[i].child);
}

InternalCode DecodeEntriesBlock(ByteView area, std::size_t count, DecodedBlock* out) {
  RawBytes& block = out->block;
  std::vector<EntrySlot>& slots = out->slots;
  // One pass: each entry's lengths are read and checked, its bytes laid out
  // after the previous entry's, and its key checked against that entry's,
  // so the first fault in entry order is the one reported. Every entry takes
  // at least its flag byte, and holds at most 63 bytes that are not in the
  // area (its prefix): that bounds the entries and their bytes, so both
  // buffers are sized once. Before the first entry the "previous" entry is
  // empty: a first entry without its length bits decodes as length 0 and
  // may share no prefix.
  const std::size_t most = std::min(count, area.size());
  slots.clear();
  slots.reserve(most);  // filled entry by entry: nothing to zero first
  block.clear();  // nothing to keep if it must grow
  block.resize(area.size() + kMaxPrefix * most);
  const std::uint8_t* const in = area.data();
  std::uint8_t* const base = block.data();
  std::size_t pos = 0;
  std::size_t total = 0;
  std::size_t prev_length = 0;
  std::uint16_t prev_key_length = 0;
  InternalCode failure = InternalCode::kOk;
  std::size_t decoded = 0;
  for (; decoded < count; ++decoded) {
    if (pos >= area.size()) {
      failure = InternalCode::kEntryOverrunsArea;
      break;
    }
    // Bit 7 means a new u16 entry length follows, bit 6 a new u16 key length, and the low six bits
    // count the leading bytes copied from the previous entry. A cleared bit reuses the previous
    // value. E.g. flag 0x83 with length 10 copies 3 bytes and takes 7 from the area.
    const std::uint8_t flag = in[pos++];
    const std::size_t prefix = flag & 0x3f;
    std::size_t length = prev_length;
    std::uint16_t key_length = prev_key_length;
    if (flag & 0x80) {
      if (area.size() - pos < 2) {
        failure = InternalCode::kEntryOverrunsArea;
        break;
      }
      length = LoadU16Le(in + pos);
      pos += 2;
    }
    if (flag & 0x40) {
      if (area.size() - pos < 2) {
        failure = InternalCode::kEntryOverrunsArea;
        break;
      }
      key_length = LoadU16Le(in + pos);
      pos += 2;
    }
    // The key is the entry's leading key_length bytes, so it cannot be longer than the entry.
    if (key_length > length) {
      failure = InternalCode::kKeyLongerThanEntry;
      break;
    }
    // The copied prefix must exist in the previous entry and fit in this one; for the first entry
    // prev_length is 0, so any nonzero prefix fails.
    if (prefix > prev_length || prefix > length) {
      failure = InternalCode::kPrefixTooLong;
      break;
    }
    const std::size_t rest = length - prefix;
    if (rest > area.size() - pos) {
      failure = InternalCode::kEntryOverrunsArea;
      break;
    }
    std::uint8_t* const at = base + total;
    const std::uint8_t* const prev = at - prev_length;  // the previous entry's bytes, just before
    if (prefix != 0) std::memcpy(at, prev, prefix);
    if (rest != 0) std::memcpy(at + prefix, in + pos, rest);
    pos += rest;
    if (decoded > 0) {
      // The first `prefix` bytes are the previous entry's: compare after them.
      const std::size_t same = std::min<std::size_t>({prefix, prev_key_length, key_length});
      // Keys must strictly ascend, so an equal key also fails. This failure returns at once; the
      // others break to the shared trim below.
      if (CompareKeys(ByteView(prev + same, prev_key_length - same), ByteView(at + same, key_length - same)) >= 0) {
        // Entries decoded before a failure are kept for callers looking at the damage.
        block.resize(total);
        return InternalCode::kEntriesOutOfOrder;
      }
    }
    // The child stays 0 here; DecodePageBlockWith fills it in for non-leaf pages.
    slots.push_back(EntrySlot{static_cast<std::uint32_t>(total), static_cast<std::uint16_t>(length), key_length, 0});
    total += length;
    prev_length = length;
    prev_key_length = key_length;
  }
  // All count entries decoded but area bytes remain: the entry count and the area length disagree.
  if (failure == InternalCode::kOk && pos != area.size()) failure = InternalCode::kEntryAreaMismatch;
  block.resize(total);
  return failure;
}

InternalCode DecodeEntries(ByteView area, std::size_t count, std::vector<Entry>* out) {
  out->clear();
  DecodedBlock decoded;
  InternalCode c = DecodeEntriesBlock(area, count, &decoded);
  // Entries decoded before a failure are kept, as a caller looking at the
  // damage may want them.
  out->reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) out->push_back(decoded.MakeEntry(i));
  return c;
}

namespace {

template <typename Scratch>
InternalCode DecodePageBlockWith(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                                 DecodedBlock* out, Scratch* expanded) {
  if (unit_size < 1 || unit_size > kMaxUnits) return InternalCode::kPageNotInBlock;
  const std::size_t unit_bytes = static_cast<std::size_t>(unit_size) * kPageUnit;
  if (image.size() < unit_bytes) return InternalCode::kShortRead;
  PageHeaderFields h = ReadPageHeader(image.data());
  // The stored size must round to exactly the units read: a stored size of 300 rounds to 512, so
  // only unit_size 2 accepts it.
  if (RoundUpToUnit(h.stored_size) != unit_bytes) return InternalCode::kPageUnitMismatch;
  if (h.stored_size < kPageHeaderSize) return InternalCode::kPageTooShort;
  // EncodePage keeps a compressed area only when it is smaller, so stored above expanded is
  // damage; equal sizes mean the area is stored plain.
  if (h.stored_size > h.expanded_size) return InternalCode::kStoredOverExpanded;
  if (expected_page && h.home_offset != static_cast<std::uint32_t>(PageOffset(*expected_page)))
    return InternalCode::kPageHomeMismatch;
  // Non-leaf pages carry a 4-byte child number per entry ahead of the area, outside any
  // compression: 10 entries put the area at 13 + 40 = 53.
  const std::size_t children = h.level > 0 ? 4u * h.entry_count : 0;
  const std::size_t area_start = kPageHeaderSize + children;
  if (area_start > h.stored_size) return InternalCode::kChildArrayOverflow;

  ByteView stored_area = image.subspan(area_start, h.stored_size - area_start);
  ByteView area = stored_area;
  if (h.stored_size < h.expanded_size) {
    // Only the entry area is compressed; it expands to the expanded size minus the header and the
    // child array.
    const std::size_t size = h.expanded_size - area_start;
    expanded->clear();  // nothing to keep if it must grow
    expanded->resize(size);
    if (InternalCode c = ExpandRunsInto(stored_area, expanded->data(), size); !Ok(c)) return c;
    area = ByteView(expanded->data(), size);
  }
  // The header is set before the entries decode, so it is present even when entry decoding fails.
  out->header = h;
  if (InternalCode c = DecodeEntriesBlock(area, h.entry_count, out); !Ok(c)) return c;
  const std::uint8_t* child = image.data() + kPageHeaderSize;
  // On success there is one slot per child word, and the children are read straight from the image
  // because they lie before the area.
  for (std::size_t i = 0; i < children / 4; ++i, child += 4) out->slots[i].child = LoadU32Le(child);
  return InternalCode::kOk;
}

}  // namespace

InternalCode DecodePageBlock(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                             DecodedBlock* out, Bytes* expanded) {
  return DecodePageBlockWith(image, unit_size, expected_page, out, expanded);
}

InternalCode DecodePageBlock(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                             DecodedBlock* out, RawBytes* expanded) {
  return DecodePageBlockWith(image, unit_size, expected_page, out, expanded);
}

InternalCode DecodePage(ByteView image, int unit_size, std::optional<std::uint32_t> expected_page,
                        DecodedPage* out) {
  DecodedBlock decoded;
  Bytes expanded;
  // *out is replaced only on success.
  if (InternalCode c = DecodePageBlock(image, unit_size, expected_page, &decoded, &expanded); !Ok(c)) return c;
  DecodedPage page;
  page.header = decoded.header;
  page.entries.reserve(decoded.size());
  for (std::size_t i = 0; i < decoded.size(); ++i) page.entries.push_back(decoded.MakeEntry(i));
  *out = std::move(page);
  return InternalCode::kOk;
}

namespace {

// Leading bytes in which a and b agree, at most `cap` (both hold >= cap bytes).
std::size_t SharedPrefix(const std::uint8_t* a, const std::uint8_t* b, std::size_t cap) {
  std::size_t i = 0;
  for (; i + 8 <= cap; i += 8) {
    std::uint64_t x, y;
    std::memcpy(&x, a + i, 8);
    std::memcpy(&y, b + i, 8);
    if (x != y) {
      // The first differing byte is the lowest nonzero byte of x ^ y. If bytes 0 and 1 agree and
      // byte 2 differs, the lowest set bit lies in bits 16..23, and >> 3 gives 2. Other byte
      // orders break out and finish with the byte loop from i.
      if constexpr (std::endian::native == std::endian::little) return i + (std::countr_zero(x ^ y) >> 3);
      break;
    }
  }
  while (i < cap && a[i] == b[i]) ++i;
  return i;
}

}  // namespace

void EncodeEntries(const std::vector<Entry>& entries, Bytes* out) {
  // Each entry codes to at most 5 bytes more than its length: written
  // through a pointer into room made once.
  std::size_t bound = 0;
  // The 5 covers the flag byte and both optional u16 lengths; a shared prefix only makes an entry
  // shorter.
  for (const Entry& e : entries) bound += e.size() + 5;
  const std::size_t base = out->size();
  out->resize(base + bound);
  std::uint8_t* p = out->data() + base;
  const Entry* prev = nullptr;
  for (const Entry& e : entries) {
    std::uint8_t flag = 0;
    std::size_t prefix = 0;
    if (prev != nullptr)
      prefix = SharedPrefix(e.bytes.data(), prev->bytes.data(), std::min({kMaxPrefix, e.size(), prev->size()}));
    // The first entry always writes both lengths, since the decoder starts both at zero.
    if (prev == nullptr || e.size() != prev->size()) flag |= 0x80;
    if (prev == nullptr || e.key_length != prev->key_length) flag |= 0x40;
    *p++ = static_cast<std::uint8_t>(flag | prefix);
    if (flag & 0x80) {
      StoreU16Le(p, static_cast<std::uint16_t>(e.size()));
      p += 2;
    }
    if (flag & 0x40) {
      StoreU16Le(p, e.key_length);
      p += 2;
    }
    const std::size_t rest = e.size() - prefix;
    if (rest != 0) std::memcpy(p, e.bytes.data() + prefix, rest);
    p += rest;
    prev = &e;
  }
  out->resize(static_cast<std::size_t>(p - out->data()));
}

std::uint32_t SizeEstimate(const std::vector<Entry>& entries, std::uint8_t level) {
  std::uint32_t s = kPageHeaderSize;
  // Each entry counts its bytes, up to 5 bytes of flag and lengths, and on non-leaf pages its
  // 4-byte child.
  for (const Entry& e : entries) s += static_cast<std::uint32_t>(e.size()) + 5 + (level > 0 ? 4 : 0);
  return s;
}

InternalCode EncodePage(const std::vector<Entry>& entries, std::uint8_t level,
                        std::uint32_t size_estimate, EncodedPage* out) {
  return EncodePage(entries, level, size_estimate, true, out);
}

InternalCode EncodePage(const std::vector<Entry>& entries, std::uint8_t level,
                        std::uint32_t size_estimate, bool allow_compression, EncodedPage* out) {
  // A zero size_estimate means none was given, so it is computed from the entries.
  const std::uint32_t estimate = size_estimate != 0 ? size_estimate : SizeEstimate(entries, level);
  const std::size_t children = level > 0 ? 4 * entries.size() : 0;
  Bytes area;
  EncodeEntries(entries, &area);
  const std::size_t expanded = kPageHeaderSize + children + area.size();
  // The plain size must fit both the estimate and the 16-bit expanded-size field.
  if (expanded > estimate) return InternalCode::kCodedSizeOverEstimate;
  if (expanded > 0xFFFF) return InternalCode::kStoredPageTooLarge;

  Bytes compressed;
  bool use_compressed = false;
  if (allow_compression && CompressRuns(area, &compressed)) {
    std::size_t stored = kPageHeaderSize + children + compressed.size();
    // Compression is kept only if it saves at least one 256-byte unit. An expanded 700 pads to
    // 768, so a compressed 600 (also 768) is dropped, while 500 (512) is used.
    use_compressed = stored <= 0xFFFF && RoundUpToUnit(static_cast<std::uint32_t>(stored)) <
                                             RoundUpToUnit(static_cast<std::uint32_t>(expanded));
  }
  const Bytes& body = use_compressed ? compressed : area;
  const std::size_t stored = kPageHeaderSize + children + body.size();
  if (stored > kMaxStoredPage) return InternalCode::kStoredPageTooLarge;

  const std::size_t padded = RoundUpToUnit(static_cast<std::uint32_t>(stored));
  Bytes image(padded, kPadByte);
  // The home offset stays 0 until SetPageHome writes it.
  StoreU32Le(image.data(), 0);
  StoreU16Le(image.data() + 4, static_cast<std::uint16_t>(stored));
  StoreU16Le(image.data() + 6, static_cast<std::uint16_t>(expanded));
  // Clamped to fit the 16-bit field.
  StoreU16Le(image.data() + 8, static_cast<std::uint16_t>(std::min<std::uint32_t>(estimate, 0xFFFF)));
  StoreU16Le(image.data() + 10, static_cast<std::uint16_t>(entries.size()));
  image[12] = level;
  for (std::size_t i = 0; i < children / 4; ++i)
    StoreU32Le(image.data() + kPageHeaderSize + 4 * i, entries[i].child);
  std::copy(body.begin(), body.end(), image.begin() + kPageHeaderSize + children);

  out->image = std::move(image);
  out->unit_size = static_cast<int>(padded / kPageUnit);
  out->compressed = use_compressed;
  return InternalCode::kOk;
}

void SetPageHome(Bytes& image, std::uint32_t page) {
  // This is the value DecodePageBlockWith compares against expected_page.
  StoreU32Le(image.data(), static_cast<std::uint32_t>(PageOffset(page)));
}

void SetPageChild(Bytes& image, std::size_t i, std::uint32_t child) {
  // Child i sits at 13 + 4i, ahead of the entry area, so the stored area is unchanged.
  StoreU32Le(image.data() + kPageHeaderSize + 4 * i, child);
}

}  // namespace engine::format
