// The table file format in one include: bytes in, bytes out, no I/O.
//
// Reading a page n of a file:
//   FileHeader h;  DecodeHeader(first_512, &h)        -> kNotTableFile = error 36
//   int k;         LocatePage(h, n, &k)                -> 1735 when n is in no block
//   read k * 256 bytes at PageOffset(n); DecipherBuffer(key, bytes) when enciphered
//   DecodedPage p; DecodePage(bytes, k, n, &p)         -> entries (index pages: .child)
// Every failure is an InternalCode; ThrowIfCorrupt turns it into the
// engine's CorruptionError for code that unwinds to the operation entry.
#pragma once

#include "engine/format/block_map.h"
#include "engine/format/bytes.h"
#include "engine/format/cipher.h"
#include "engine/format/codes.h"
#include "engine/format/collation.h"
#include "engine/format/definition.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry.h"
#include "engine/format/entry_kinds.h"
#include "engine/format/header.h"
#include "engine/format/journal.h"
#include "engine/format/key_encoding.h"
#include "engine/format/numbering.h"
#include "engine/format/oem.h"
#include "engine/format/page.h"
#include "engine/format/run_length.h"
