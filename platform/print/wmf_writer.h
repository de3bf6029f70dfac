// Record-level writer of placeable Windows metafiles (WMF), one page each.
//
// Writes the 22-byte placeable header, the 18-byte standard header and the
// GDI records the page metafile reader understands, plus the report engine's
// object marker records (META_ESCAPE with the signature word 0x0527) that
// bracket every control drawn. Record parameters are laid out as the metafile
// format stores them (last call argument first), all little-endian.
//
// Object numbers are handed out as a device would: the lowest free slot of
// the object table first, so a deleted number is reused by the next create.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Function numbers of the records written (and read back by the parser).
enum WmfFunction : uint16_t {
  kMetaEof = 0x0000,
  kMetaSaveDc = 0x001E,
  kMetaSetBkMode = 0x0102,
  kMetaSetStretchBltMode = 0x0107,
  kMetaRestoreDc = 0x0127,
  kMetaSelectObject = 0x012D,
  kMetaSetTextAlign = 0x012E,
  kMetaDeleteObject = 0x01F0,
  kMetaSetBkColor = 0x0201,
  kMetaSetTextColor = 0x0209,
  kMetaSetWindowOrg = 0x020B,
  kMetaCreatePenIndirect = 0x02FA,
  kMetaCreateFontIndirect = 0x02FB,
  kMetaCreateBrushIndirect = 0x02FC,
  kMetaLineTo = 0x0213,
  kMetaMoveTo = 0x0214,
  kMetaPolygon = 0x0324,
  kMetaEllipse = 0x0418,
  kMetaRectangle = 0x041B,
  kMetaRoundRect = 0x061C,
  kMetaEscape = 0x0626,
  kMetaExtTextOut = 0x0A32,
  kMetaArc = 0x0817,
  kMetaPie = 0x081A,
  kMetaChord = 0x0830,
  kMetaStretchDib = 0x0F43,
};

inline constexpr uint32_t kPlaceableKey = 0x9AC6CDD7;
inline constexpr uint16_t kMarkerSignature = 0x0527;

// Marker commands of the report engine's escape records.
enum WmfMarker : uint16_t {
  kMarkerText = 9,
  kMarkerBeginObject = 11,
  kMarkerEndObject = 12,
  kMarkerCountedText = 13,
  kMarkerSectionStart = 14,
  kMarkerSectionEnd = 15,
};

// ExtTextOut option bits that put a rectangle into the record.
inline constexpr uint16_t kEtoOpaque = 0x0002;
inline constexpr uint16_t kEtoClipped = 0x0004;

struct WmfRect {
  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

struct WmfPoint {
  int16_t x = 0, y = 0;
};

struct WmfFont {
  int16_t height = 0;  // negative: character height in logical units
  int16_t width = 0;
  int16_t escapement = 0;  // tenths of a degree
  int16_t orientation = 0;
  int16_t weight = 400;
  bool italic = false;
  bool underline = false;
  bool strike_out = false;
  uint8_t charset = 0;
  std::string face = "Arial";  // at most 31 bytes are stored
};

class WmfWriter {
 public:
  // bounding box in logical units; units per inch as in the placeable header.
  // `storage`: a buffer to write into (its contents are dropped), so that a
  // caller writing many files reuses one allocation (see TakeStorage).
  WmfWriter(WmfRect box, uint16_t units_per_inch, std::vector<uint8_t> storage = {});

  // Object creation returns the object number the record will receive.
  uint16_t CreateBrush(uint16_t style, uint32_t color, uint16_t hatch = 0);
  uint16_t CreatePen(uint16_t style, int16_t width, uint32_t color);
  uint16_t CreateFont(const WmfFont& font);
  void SelectObject(uint16_t number);
  void DeleteObject(uint16_t number);

  void SaveDc();
  void RestoreDc(int16_t level = -1);
  void SetBkColor(uint32_t color);
  void SetBkMode(uint16_t mode);  // 1 transparent, 2 opaque
  void SetTextAlign(uint16_t align);
  void SetTextColor(uint32_t color);
  void SetWindowOrg(int16_t x, int16_t y);

  void MoveTo(int16_t x, int16_t y);
  void LineTo(int16_t x, int16_t y);
  void Rectangle(WmfRect r);
  void RoundRect(WmfRect r, int16_t corner_width, int16_t corner_height);
  void Ellipse(WmfRect r);
  void Arc(WmfRect r, WmfPoint start, WmfPoint end);
  void Chord(WmfRect r, WmfPoint start, WmfPoint end);
  void Pie(WmfRect r, WmfPoint start, WmfPoint end);
  void Polygon(std::span<const WmfPoint> points);
  void SetStretchBltMode(uint16_t mode);
  // Destination rectangle and the device-independent bitmap (header and bits).
  void StretchDib(int16_t x, int16_t y, int16_t width, int16_t height,
                  std::span<const uint8_t> dib);
  // options with kEtoOpaque or kEtoClipped need a rectangle.
  void ExtTextOut(int16_t x, int16_t y, std::string_view text, uint16_t options = 0,
                  std::optional<WmfRect> rect = std::nullopt);

  // Report engine markers.
  void MarkText(std::string_view text);         // command 9
  void MarkCountedText(std::string_view text);  // command 13
  void BeginObject(std::string_view type, std::string_view comment = {},
                   bool continuation = false);
  void EndObject(std::string_view type, bool continuation = false);
  void BeginSection(std::string_view name);
  void EndSection(std::string_view name);

  // A record with the given function and parameter bytes, size computed.
  void Record(uint16_t function, std::span<const uint8_t> params);
  // Bytes appended as they are (to build damaged files on purpose).
  void Raw(std::span<const uint8_t> bytes);

  // The finished file: end-of-file record appended once, headers completed.
  std::vector<uint8_t> Finish();
  // The same without a copy; valid until the writer changes or goes.
  std::span<const uint8_t> Finished();
  // The writer's buffer, for the next writer; this one is empty afterwards.
  std::vector<uint8_t> TakeStorage() {
    size_ = 0;
    return std::move(records_);
  }
  // Finish and write to path; false when the file could not be written.
  bool SaveTo(const std::string& path);

 private:
  uint16_t NewObject();
  // Appends an escape record of `data_bytes` bytes of data; returns where
  // the data go.
  uint8_t* AppendEscape(size_t data_bytes);
  // Appends a record's size and function; returns where its `param_bytes`
  // parameter bytes go (a pad byte after an odd count is already 0).
  uint8_t* AppendRecord(uint16_t function, size_t param_bytes);
  // Room for `more` bytes after the ones written.
  uint8_t* Extend(size_t more);

  // The two headers (placeable and standard) come first in records_ and are
  // filled in when the file is finished.
  static constexpr size_t kHeaderBytes = 40;

  WmfRect box_;
  uint16_t units_per_inch_;
  // Headers, then the records: the first size_ bytes. The vector's own size
  // is the room allocated, so a buffer handed from page to page is neither
  // cleared nor zero-filled again; every byte up to size_ is written.
  std::vector<uint8_t> records_;
  size_t size_ = 0;
  std::vector<bool> in_use_;      // object table slots taken
  uint16_t objects_in_use_ = 0;
  uint16_t max_objects_ = 0;
  uint32_t max_record_words_ = 3;
  bool finished_ = false;
};

}  // namespace platform
