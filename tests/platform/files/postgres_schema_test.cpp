// Where the data is (a folder or a server), and what a message may show of
// a connection string: never its password.
#include <gtest/gtest.h>

#include "platform/files/postgres_schema.h"

namespace platform {
namespace {

TEST(PostgresSchemaTest, ServerLocationsAreToldFromFolders) {
  struct Case {
    const char* location;
    bool server;
  };
  for (const Case& c : {Case{"postgresql://db.example.com/orders", true}, Case{"postgres:///orders", true},
                        Case{" host=/tmp dbname=orders", true}, Case{"dbname = orders", true},
                        Case{"data", false}, Case{"/srv/orders/data", false}, Case{"./postgresql:", false},
                        Case{"", false}, Case{"=x", false}}) {
    EXPECT_EQ(IsServerLocation(c.location), c.server) << c.location;
  }
}

TEST(PostgresSchemaTest, DisplayNamesLeaveThePasswordOut) {
  struct Case {
    const char* location;
    const char* shown;
  };
  for (const Case& c : {
           // The password between the user's colon and "@" goes, and the user stays. A password
           // query parameter is dropped before or after others, without leaving a stray "?" or
           // "&". In key=value form the whole pair goes, even when its value is quoted and holds
           // blanks.
           Case{"postgresql://ann:s3cret@db:5432/orders", "postgresql://ann@db:5432/orders"},
           Case{"postgresql://db/orders?password=s3cret&sslmode=require", "postgresql://db/orders?sslmode=require"},
           Case{"postgresql://db/orders?sslmode=require&password=s3cret", "postgresql://db/orders?sslmode=require"},
           Case{"postgresql:///orders?host=/tmp&port=5432", "postgresql:///orders?host=/tmp&port=5432"},
           Case{"host=db password=s3cret dbname=orders", "host=db dbname=orders"},
           Case{"host=db password='s e c' dbname=orders", "host=db dbname=orders"},
       }) {
    EXPECT_EQ(ServerDisplayName(c.location), c.shown) << c.location;
  }
}

TEST(PostgresSchemaTest, NamesOnTheServer) {
  // Names are lower-cased and anything up to ":" is dropped. Key columns end "__ci" when the flag
  // is true and "__cs" otherwise. Index names join the table and key names with "_". "-" and "$"
  // each become "_", and a double quote inside an identifier is doubled within the surrounding
  // quotes.
  EXPECT_EQ(ServerTableName("Customer"), "customer");
  EXPECT_EQ(ServerColumnName("CUST:NAME"), "name");
  EXPECT_EQ(ServerColumnName("PROD:Description"), "description");
  EXPECT_EQ(ServerKeyColumnName("CUST:NAME", true), "name__ci");
  EXPECT_EQ(ServerKeyColumnName("CUST:NAME", false), "name__cs");
  EXPECT_EQ(ServerIndexName("ITEMS", "ITEM:ASENTERED"), "items_asentered");
  EXPECT_EQ(ServerColumnName("T:A-B$"), "a_b_");
  EXPECT_EQ(QuoteIdentifier("we\"ird"), "\"we\"\"ird\"");
}

}  // namespace
}  // namespace platform
