// Fetching the record for a found entry into the caller's record buffer.
#pragma once

#include "engine/format/entry.h"
#include "engine/read/file_object.h"
#include "engine/read/table_state.h"

namespace engine::read {

// For a key entry, looks up the data record it names. Takes the hold when
// requested (43 when refused), copies the image to the record buffer (OEM
// strings back to ANSI) and to the record as last read, sets the current
// record number, and honours a watch request. 0, 35 or 43.
int FetchRecord(TableState& t, FileObject& file, const format::Entry& found);

// The ANSI image of data record `record` without touching any buffer; false
// when there is no such record.
bool ReadRecordImage(TableState& t, std::uint32_t record, format::Bytes* image);

}  // namespace engine::read
