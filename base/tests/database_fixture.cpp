/*
 * Expands the stored-class definitions of the test classes once.
 */
#include "database_fixture.h"

namespace tq::test {
TQ_DEFINE_STORED_CLASS(TestRec, d_Object, 1)
TQ_DEFINE_STORED_CLASS(TestRecEx, TestRec, 1)
TQ_DEFINE_STORED_CLASS(FakeChStr, d_Object, 0)
}  // namespace tq::test
