// Declarations: building descriptors, verifying them against the stored
// definition, the decimal check switch, and the schema queries.
#include <gtest/gtest.h>

#include "engine/format/collation.h"
#include "engine/format/definition_stream.h"
#include "engine/format/entry_kinds.h"
#include "engine/read/codes.h"
#include "engine/read/operation_entry.h"
#include "engine/read/table_reader.h"
#include "tests/engine/read/fixtures.h"

namespace engine::read {
namespace {

using namespace testing;

// Runs kOpGetProperty with the given property and index and returns the text put in args.result.
// The index defaults to 0.
std::string Property(FileObject& f, int property, std::int64_t index = 0) {
  OperationArgs args;
  args.property = property;
  args.index = index;
  ReadOperation(kOpGetProperty, f, args);
  return args.result;
}

// SetUp writes def.rvk with two tables. CUSTOMER, with memos, holds one record: customer 7, name
// "Seven", balance -3.50, rate 0.1. NEWER has a definition stream whose first byte is set to 3.
// Both tables are stored under their own table numbers.
class DefinitionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    format::BulkBuilder b;
    std::uint32_t t = 0, rec = 0;
    ASSERT_TRUE(format::Ok(b.AddTable("CUSTOMER", CustomerDefinition(true), false, format::DefaultCollation(), &t)));
    ASSERT_TRUE(format::Ok(b.AddRecord(t, CustomerRecord(7, "Seven", "-3.50", 0.1), {}, &rec)));
    // A table whose stored definition claims a newer format version.
    format::TableDefinition newer = CustomerDefinition();
    format::Bytes stream = format::WriteDefinition(newer);
    stream[0] = 3;
    format::Entry e;
    // The name entry and the definition chunk share table number 5000, which ties NEWER to the
    // altered stream.
    ASSERT_TRUE(format::Ok(format::MakeTableNameEntry("NEWER", 5000, &e)));
    b.AddEntry(e);
    ASSERT_TRUE(format::Ok(format::MakeDefinitionChunk(5000, 0, stream, &e)));
    b.AddEntry(e);
    format::Bytes image;
    ASSERT_TRUE(format::Ok(b.Finish(&image)));
    path_ = dir_.File("def.rvk");
    WriteFile(path_, image);
  }

  // Opens CUSTOMER with the declaration changed by `change`.
  int OpenDeclared(const std::function<void(FileObject&)>& change, FileObject* out = nullptr,
                   const std::string& table = "CUSTOMER") {
    // When out is given, the caller can read the error words left on the object after this
    // returns.
    FileObject local;
    FileObject& f = out ? *out : local;
    // Starts from a declaration that matches CUSTOMER's stored definition, so each change alone
    // decides the outcome.
    Declare(CustomerDefinition(true), &f);
    f.declared_name = path_ + "\\!" + table;
    change(f);
    OperationArgs args;
    args.number = 0x40;
    ReadOperation(kOpOpen, f, args);
    // The error is read before CLOSE, because CLOSE resets errors.error to 0.
    const int error = f.errors.error;
    // Closes only when the open succeeded, so a reused FileObject starts each case closed.
    if (f.state_flags & kStateOpen) ReadOperation(kOpClose, f);
    return error;
  }

  TempDir dir_;
  std::string path_;
};

TEST_F(DefinitionTest, MatchingDeclarationOpensAndReadsThroughIt) {
  FileObject f;
  Declare(CustomerDefinition(true), &f);
  f.declared_name = path_ + "\\!CUSTOMER";
  OperationArgs args;
  ReadOperation(kOpOpen, f, args);
  ASSERT_EQ(f.errors.error, 0) << f.errors.file_error_code;
  ReadOperation(kOpSetFile, f);
  ReadOperation(kOpNext, f);
  ASSERT_EQ(f.errors.error, 0);
  // NAME sits at offset 4 of the record and is space-padded to 20 bytes, so bytes 4 to 8 hold
  // "Seven".
  EXPECT_EQ(std::string(f.record.begin() + 4, f.record.begin() + 9), "Seven");
}

TEST_F(DefinitionTest, MismatchesNameTheItem) {
  struct Case {
    const char* what;
    std::function<void(FileObject&)> change;
    int error;
    std::string word;
    int ordinal;
  } cases[] = {
      {"primary bit only", [](FileObject& f) { f.keys[0].primary = false; }, 0, "", 0},
      {"blob size", [](FileObject& f) { f.memos[1].size = 5000; }, 0, "", 0},
      {"field type", [](FileObject& f) { f.fields[3].type = 8; f.fields[3].element_size = 8; }, 47, "TYPE", 4},
      {"key attributes", [](FileObject& f) { f.keys[1].duplicates = false; }, 47, "ATTRIBUTE", 2},
      {"text memo size", [](FileObject& f) { f.memos[0].size = 500; }, 47, "SIZE", 1},
      {"decimal places", [](FileObject& f) { f.fields[2].places = 3; }, 47, "PLACES", 3},
      {"places, check off", [](FileObject& f) { f.fields[2].places = 3; f.driver_string = "/DecimalCheck=off"; },
       0, "", 0},
      {"key count", [](FileObject& f) { f.keys.pop_back(); }, 47, "KEYS", 0},
      {"component direction", [](FileObject& f) { f.keys[0].components = {-1}; }, 47, "ASCENDING", 1001},
  };
  for (const Case& c : cases) {
    FileObject f;
    EXPECT_EQ(OpenDeclared(c.change, &f), c.error) << c.what;
    if (c.error == kErrBadDeclaration) {
      EXPECT_EQ(f.errors.declaration_word, c.word) << c.what;
      if (c.ordinal) {
        EXPECT_EQ(f.errors.declaration_ordinal, c.ordinal) << c.what;
      }
      // The table state is discarded and rebuilt by the next operation.
      ReadOperation(kOpName, f);
      EXPECT_EQ(f.errors.error, 0);
    }
  }
}

TEST_F(DefinitionTest, NewerFormatVersionIsRefused) {
  FileObject f;
  // NEWER's definition comes from CustomerDefinition() called without the memo argument, while the
  // declaration is built with memos, so the memos are cleared.
  EXPECT_EQ(OpenDeclared([](FileObject& d) { d.memos.clear(); }, &f, "NEWER"), kErrBadDeclaration);
  EXPECT_EQ(f.errors.declaration_word, "VERSION");
  EXPECT_EQ(f.errors.file_error_message, "You are attempting to open a newer Ravelock file format than the driver supports");
}

// Builds a FieldDecl from a type, an offset, a label and an element size, leaving the rest at
// their defaults.
FieldDecl F(std::uint8_t type, std::uint32_t offset, const char* label, std::uint32_t size) {
  FieldDecl d;
  d.type = type;
  d.offset = offset;
  d.label = label;
  d.element_size = size;
  return d;
}

// The path does not exist, so kErrFileNotFound shows that a declaration passed every check. Any
// other error was raised before the file was touched.
TEST(Declaration, LimitsAreEnforcedBeforeAnyOpen) {
  auto run = [](const std::function<void(FileObject&)>& declare) {
    FileObject f;
    f.declared_name = "/nonexistent/x.rvk";
    declare(f);
    ReadOperation(kOpOpen, f);
    return f;
  };
  // Two string fields of sizes a and b placed end to end, plus one key over both. 4000 + 4000 =
  // 8000 bytes is refused, while 3763 + 3763 = 7526 bytes, exactly the limit in the message, gets
  // through.
  auto strings = [](std::uint32_t a, std::uint32_t b) {
    return [a, b](FileObject& f) {
      f.fields = {F(18, 0, "T:A", a), F(18, a, "T:B", b)};
      f.keys = {[] { KeyDecl k; k.label = "T:K"; k.components = {1, 2}; return k; }()};
    };
  };
  FileObject big = run(strings(4000, 4000));
  EXPECT_EQ(big.errors.error, kErrBadDeclaration);
  EXPECT_EQ(big.errors.file_error_message, "Key components are more than a total of 7526 bytes long");
  EXPECT_EQ(run(strings(3763, 3763)).errors.error, kErrFileNotFound);
  // An overlay that starts where no earlier field of its level starts.
  FileObject overlay = run([](FileObject& f) {
    // T:C starts at offset 2, inside T:A, where no earlier field starts, so it is refused with
    // kErrBadFieldType.
    f.fields = {F(6, 0, "T:A", 4), F(6, 4, "T:B", 4), F(3, 2, "T:C", 2)};
  });
  EXPECT_EQ(overlay.errors.error, kErrBadFieldType);
  // A proper overlay is accepted.
  EXPECT_EQ(run([](FileObject& f) {
              // T:C starts at offset 4, where T:B starts, and is accepted.
              f.fields = {F(6, 0, "T:A", 4), F(6, 4, "T:B", 4),
                          F(7, 4, "T:C", 4)};
            }).errors.error,
            kErrFileNotFound);
  FileObject total = run([](FileObject& f) {
    // The fields total 15001 bytes. The refusal names SIZE and the second field, the one that
    // carries the total past the limit.
    f.fields = {F(18, 0, "T:A", 15000), F(1, 15000, "T:B", 1)};
  });
  EXPECT_EQ(total.errors.error, kErrBadDeclaration);
  EXPECT_EQ(total.errors.declaration_word, "SIZE");
  EXPECT_EQ(total.errors.declaration_ordinal, 2);
  // Groups nested far deeper than any record: refused (75), the nesting
  // does not reach the stack.
  auto nested = [](int depth) {
    // Each group announces one member, which is the next group. The chain ends with a plain field,
    // so depth 3 gives three nested groups around T:A.
    return [depth](FileObject& f) {
      for (int i = 0; i < depth; ++i) {
        FieldDecl g = F(22, 0, "T:G", 4);  // a GROUP of one member
        g.member_count = 1;
        f.fields.push_back(g);
      }
      f.fields.push_back(F(6, 0, "T:A", 4));
    };
  };
  EXPECT_EQ(run(nested(100000)).errors.error, kErrBadFieldType);
  EXPECT_EQ(run(nested(3)).errors.error, kErrFileNotFound);
  // A group at the top level takes its members; the fields after it are top
  // level again. A group announcing more members than follow is refused.
  auto grouped = [](std::uint32_t members, bool trailing) {
    // The group takes T:A and T:B as its two members. T:C, when added, is top level again.
    // Announcing three members with only two following is refused.
    return [members, trailing](FileObject& f) {
      FieldDecl g = F(22, 0, "T:G", 8);
      g.member_count = members;
      f.fields = {g, F(6, 0, "T:A", 4), F(6, 4, "T:B", 4)};
      if (trailing) f.fields.push_back(F(6, 8, "T:C", 4));
    };
  };
  EXPECT_EQ(run(grouped(2, true)).errors.error, kErrFileNotFound);
  EXPECT_EQ(run(grouped(2, false)).errors.error, kErrFileNotFound);
  EXPECT_EQ(run(grouped(3, false)).errors.error, kErrBadFieldType);
  FileObject type = run([](FileObject& f) { f.fields = {F(99, 0, "T:A", 4)}; });
  EXPECT_EQ(type.errors.declaration_word, "TYPE");
  FileObject label = run([](FileObject& f) {
    // With names_required set, an empty label is refused with the word LABEL.
    f.names_required = true;
    f.fields = {F(6, 0, "", 4)};
  });
  EXPECT_EQ(label.errors.declaration_word, "LABEL");
}

TEST_F(DefinitionTest, SchemaQueriesOfAnUndeclaredTable) {
  TableReader r(ReadHalfAlone());
  ASSERT_EQ(r.Open(path_ + "\\!CUSTOMER"), 0);
  FileObject& f = r.file();
  // Field indexes count from 1 (2 is CUS:NAME, 3 is CUS:BALANCE). Negative indexes pick memos: -1
  // is CUS:NOTES and -2 is CUS:PHOTO.
  EXPECT_EQ(Property(f, 29455), "2");  // keys
  EXPECT_EQ(Property(f, 29456), "1");  // blobs
  EXPECT_EQ(Property(f, 29457), "1");  // text memos
  EXPECT_EQ(Property(f, 29458), "4");  // fields
  EXPECT_EQ(Property(f, 29463, 2), "CUS:NAME");
  EXPECT_EQ(Property(f, 31745, 3), "DECIMAL");
  EXPECT_EQ(Property(f, 29474, 3), "2");
  EXPECT_EQ(Property(f, 31929, 3), "7");  // digits of a 4-byte packed decimal
  // 20 matches CUS:NAME's size, and the picture below is the one the fixture gives that field.
  EXPECT_EQ(Property(f, 31929, 2), "20");
  EXPECT_EQ(Property(f, 29523, 2), "@s20");
  EXPECT_EQ(Property(f, 31745, -1), "MEMO");
  EXPECT_EQ(Property(f, 31745, -2), "BLOB");
  EXPECT_EQ(Property(f, 29463, -1), "CUS:NOTES");
  EXPECT_EQ(Property(f, 29462), path_ + "\\!CUSTOMER");
  OperationArgs args;
  // kOpGetPropertyKey reads the key from args.key. args is reused, so each call keeps the fields
  // set by earlier ones; the last call still has index 1.
  args.key = 1;
  args.property = 29467;
  ReadOperation(kOpGetPropertyKey, f, args);
  EXPECT_EQ(args.result, "1");
  args.property = 29469;
  ReadOperation(kOpGetPropertyKey, f, args);
  EXPECT_EQ(args.result, "1");
  args.key = 0;
  args.property = 29470;
  ReadOperation(kOpGetPropertyKey, f, args);
  EXPECT_EQ(args.result, "1");
  args.property = 29471;
  args.index = 1;
  ReadOperation(kOpGetPropertyKey, f, args);
  EXPECT_EQ(args.result, "1");
  args.property = 31745;
  ReadOperation(kOpGetPropertyKey, f, args);
  EXPECT_EQ(args.result, "KEY");
}

}  // namespace
}  // namespace engine::read
