/*
 * Pins down how ids are printed and classified, how numbered errors word their message, and which
 * exceptions a handler for a parent class will catch. The tests build their values in place and
 * share no state, so they can run in any order. The expected texts are exact, so a change of
 * wording or of number order fails here.
 */
#include <cerrno>

#include <gtest/gtest.h>
#include <tq/base/exceptions.h>
#include <tq/base/oid.h>

namespace tq {
namespace {

TEST(Oid, TextForm) {
  // The low 16 bits are printed first: 65536 is 0x00010000, so its low half is 0 and its high half
  // 1, giving "(0,1)".
  struct Case {
    TOID id;
    const char* text;
  } cases[] = {{0, "(0,0)"}, {1, "(1,0)"}, {65536, "(0,1)"}, {0xFFFFFFFFu, "(65535,65535)"}, {0x00020003u, "(3,2)"}};
  for (const auto& c : cases) EXPECT_EQ(OidToStr(c.id), c.text) << c.id;
}

TEST(Oid, Routines) {
  EXPECT_TRUE(OidIsNull(0));
  EXPECT_TRUE(OidIsAssigned(5));
  EXPECT_TRUE(OidEqual(3, 3) && OidsEqual(3, 3));
  EXPECT_TRUE(OidNotEqual(3, 4) && OidsDiffer(3, 4));
  EXPECT_EQ(OidToInt(IntToOid(-1)), -1);
  EXPECT_EQ(IntToOid(-1), 0xFFFFFFFFu);  // no sign widening
  // 65536 has a zero low half and a nonzero high half; 65537 fails on its low half, 0 on its high
  // half.
  EXPECT_TRUE(OidIsVirtual(65536));
  EXPECT_FALSE(OidIsVirtual(65537));
  EXPECT_FALSE(OidIsVirtual(0));
}

TEST(TqbError, NumberedMessages) {
  errno = 2;
  tqb_Error e73(tqberr::ListChain, 3, errno);
  EXPECT_STREQ(e73.what(), "Error: N=73, OID=(3,0), SysError=2");
  EXPECT_EQ(e73.Number(), 73);
  tqb_Error e69(tqberr::NotOpen, NullOid, 0);
  EXPECT_STREQ(e69.what(), "Error: N=69, OID=(0,0), SysError=0");
}

TEST(TqbError, MessageCutAt255Bytes) {
  // The smallest int is written as a subtraction because 2147483648 does not fit an int literal.
  EXPECT_LE(TqbErrorMessage(1, 0xFFFFFFFFu, -2147483647 - 1).size(), 255u);
  // A message of its own is kept whole: only numbered messages are built here.
  tqb_Error own("Illegal operation with local object");
  EXPECT_STREQ(own.what(), "Illegal operation with local object");
}

TEST(Exceptions, ParentsAsInTheTree) {
  EXPECT_THROW(throw TtqbAccessExc("x"), TtqbException);
  EXPECT_THROW(throw InvalidIndex("5"), CollectionError);
  EXPECT_THROW(throw CollectionError("x"), odmgException);
  EXPECT_THROW(throw DatabaseClosed("x"), odmgException);
  EXPECT_THROW(throw tqbTriggerException("x"), tqb_Error);
  EXPECT_THROW(throw odmgException("x"), Exception);
  // An access error is not a numbered error.
  bool caughtAsTqbError = false;
  // Handlers are tried in order, so with Exception first the flag would stay false whatever the
  // parents are.
  try {
    throw TtqbAccessExc("x");
  } catch (const tqb_Error&) {
    caughtAsTqbError = true;
  } catch (const Exception&) {}
  EXPECT_FALSE(caughtAsTqbError);
}

}  // namespace
}  // namespace tq
