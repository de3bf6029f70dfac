// How a table file's table is laid out on a PostgreSQL server: the one rule
// shared by the copy (rvk copy) and the record source that reads it back.
//
//   table    the table's name in lower case ("Customer" -> customer)
//   recno    bigint, the record's number in the file: record order, and the
//            tie-break of equal key values (the engine orders equal key
//            values by record number)
//   columns  one per field, named after the field without its prefix, in
//            lower case ("CUST:NAME" -> name): integers as smallint,
//            integer or bigint (unsigned types one size up; dates and times
//            keep their day and time numbers), reals as real / double
//            precision, packed decimals as numeric(digits, places),
//            strings as varchar(length) without their padding, trailing
//            blanks and NULs (the reader pads with blanks again; a NUL
//            inside the text has no place on the server and is refused)
//   key columns  for every string field a key orders by: bytea "<col>__ci"
//            (key ignores case) or "<col>__cs", the engine's own encoding of
//            the value (its collation, with case folded for __ci), computed
//            at copy time, so bytes order rows exactly as the file's key
//   indexes  one per key: its components (numbers as they are, strings by
//            their key column), in their directions, then recno; an optional
//            key's index (and every read through it) leaves out rows whose
//            components are all blank or zero, as the file's key does
//   rvk_tables  one row per copied table: its collation block and OEM flag
//            (the reader encodes search values with them) and where it came from
#pragma once

#include <string>
#include <string_view>

namespace platform {

inline constexpr const char* kServerMetaTable = "rvk_tables";
inline constexpr const char* kServerRecordColumn = "recno";

// True for a PostgreSQL connection string rather than a data folder:
// "postgresql://..." / "postgres://..." URIs, or libpq keyword strings
// ("host=... dbname=...", starting with a keyword and "=").
bool IsServerLocation(std::string_view location);

// A location fit to show: a URI without its password, or the keyword
// string's host and dbname.
std::string ServerDisplayName(std::string_view location);

std::string ServerTableName(std::string_view table);
std::string ServerColumnName(std::string_view field);
std::string ServerKeyColumnName(std::string_view field, bool no_case);
// An index's name: table and key name without its prefix ("customer_byname").
std::string ServerIndexName(std::string_view table, std::string_view key);
// "name" with embedded quotes doubled.
std::string QuoteIdentifier(std::string_view name);

}  // namespace platform
